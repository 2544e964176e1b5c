// What the Windows files behind Files.h share: <windows.h> with its macros set, paths
// converted for the wide calls, the system's messages, handles as Files.h stores them, what
// a path or handle is (FilesWin32.cpp), and the temporary files the handlers delete
// (SignalsWin32.cpp).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>  // before sddl.h and bcrypt.h, which need its macros

#include <cstdint>
#include <string>

namespace zeltool {
namespace windows {

// The path as the wide calls take it: argv's text is in the ANSI code page.
std::wstring Wide(const std::string& text);

// The system's message for an error code, without its final line end and full stop.
std::string SystemMessage(DWORD code);

// "what: " and the message of GetLastError().
std::string LastError(const std::string& what);

inline HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
inline std::intptr_t Stored(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

inline bool Valid(HANDLE h) { return h && h != INVALID_HANDLE_VALUE; }

bool IsDirectory(const std::wstring& path);

// A console, not merely a character device: _isatty() is true for NUL as well.
bool IsConsole(HANDLE h);

// Whether two handles are the same file on disk (standard output redirected to the target).
bool SameDiskFile(HANDLE a, HANDLE b);

// Temporary files in progress, which the signal handlers delete: the name is copied into
// fixed storage, as a handler may only use what it finds there.
void AddPending(const std::wstring& path);
void RemovePending(const std::wstring& path);

}  // namespace windows
}  // namespace zeltool
