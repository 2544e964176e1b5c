// What the POSIX files behind Files.h share: errno's words, the descriptor a handle holds,
// the files open as inputs and the outputs written in place (FilesPosix.cpp), and the
// temporary files the signal handlers remove (SignalsPosix.cpp).
#pragma once

#include <signal.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace zeltool {
namespace posix {

inline std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

inline int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

// The files open as inputs, and the outputs written in place (see Sink): an output written
// in place must never be one of the inputs, which its truncation would cut short.
struct FileId {
  std::uint64_t dev, ino;
  int fd;  // the input's descriptor, or -1 for an output
};
extern std::vector<FileId> g_inputs, g_inPlaceOutputs;
extern std::mutex g_files;  // both lists: -j opens inputs on several threads

bool Listed(const std::vector<FileId>& list, std::uint64_t dev, std::uint64_t ino);

// Temporary files in progress, which the signal handlers unlink: the name is copied into
// fixed storage, as a handler may only use what it finds there. AddPending returns the
// slot, -1 when none is free or the name is too long.
int AddPending(const std::string& path);
void RemovePending(const std::string& path);

// Holds every signal that ends the process back for its lifetime, so that none arrives
// between the creation of a temporary file and its entry in the pending list.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace posix
}  // namespace zeltool
