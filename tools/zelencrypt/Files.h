// The operating system's files: inputs read front to back in pieces, outputs written to a
// temporary file and put in place only when complete. One implementation per system,
// chosen by the build, in four files each: Files*.cpp (inputs and paths), Sink*.cpp
// (outputs), Signals*.cpp (the cleanup on signals) and System*.cpp (terminal, processors,
// random bytes), * being Posix or Win32, with what they share in Files*.h. Nothing else in
// the tool calls the operating system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace zeltool {

// A file or standard input ("-" or an empty name), read in order.
class InputFile {
 public:
  // Throws Failure(kIo) naming the path when it cannot be opened or is a directory.
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(InputFile&&) = delete;
  InputFile& operator=(InputFile&&) = delete;
  InputFile(const InputFile&) = delete;

  // Reads up to `n` bytes; returns fewer only at the end of the input (0 once it is reached).
  // Throws Failure(kIo) on a read error.
  std::size_t Read(char* buffer, std::size_t n);
  // The next up to kViewSize bytes, read-only and valid until the next call: mapped
  // without a copy where the system can (a regular file on POSIX), read into a buffer of
  // the file's own otherwise. Sets `n` to their count, 0 at the end. For work that only
  // reads its input (the digests), for which copying it would be a measurable part.
  const char* View(std::size_t& n);
  static constexpr std::size_t kViewSize = std::size_t{16} << 20;
  // The size of a regular file, known before reading; -1 for pipes, terminals and devices.
  std::int64_t KnownSize() const { return knownSize_; }
  // The name for messages and checksum lines: the path, or "-" for standard input.
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::intptr_t handle_ = -1;
  bool owned_ = false;
  std::int64_t knownSize_ = -1;
  std::uint64_t offset_ = 0;  // bytes consumed through View()
  void* view_ = nullptr;      // the window View() mapped last, or its buffer
  std::size_t viewSize_ = 0;
  bool viewMapped_ = false;
  bool mappable_ = false;  // a regular file without holes
};

// Output to a file (`-o FILE`) or standard output ("-").
//
// A new or existing regular file is written to a temporary file beside it, flushed to disk
// and renamed into place by Commit(); without Commit() nothing is left behind, whatever
// fails on the way (a signal or a resource limit included). Replacing keeps the file's
// permissions (and, where the process may set them, its owner and group); a new file gets
// 0666 less the umask, a `secret` one (a key file) 0600, and a key file replacing another
// file keeps no more than that file's owner permissions; the temporary file is never
// readable by more users than the final one. A symbolic link is followed: the file it
// names is replaced and the link kept. A FIFO, a device or standard output under another
// name (/dev/stdout) is written in place, as it cannot be replaced. As with cp, an existing
// file the process may write, in a directory that allows no new file, is written in place
// too (not atomically: truncated at the first byte written, partial if the work fails
// after that); its mode, owner and links stay, and it is refused when it is also an input.
class Sink {
 public:
  explicit Sink(const std::string& path, bool secret = false);
  ~Sink();
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void Write(const char* bytes, std::size_t n);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  void Commit();

  bool isTerminal() const { return terminal_; }
  // Refuses raw binary output to a terminal, with a hint at -o and --out.
  void RefuseBinaryToTerminal() const;

 private:
  std::string path_;    // as given, for messages
  std::string target_;  // the file that Commit() replaces (the path, or where its link points)
  std::string temp_;
  std::intptr_t handle_ = -1;
  bool owned_ = false;  // the handle is ours to close (not standard output)
  bool secret_ = false;
  bool terminal_ = false;
  bool committed_ = false;
  bool inPlace_ = false;                        // an existing file written in place (no temporary file)
  bool truncatePending_ = false;                // in place, and not truncated yet
  std::pair<std::uint64_t, std::uint64_t> id_;  // in place: the file's device and inode

  // POSIX: opens the existing target (of that device, inode and mode) for writing in place;
  // false when it cannot be written.
  bool OpenInPlace(std::uint64_t device, std::uint64_t inode, unsigned mode);
  void TruncateOnce();
};

// Installs what removes an unfinished temporary file when the process is ended by a signal
// or a resource limit, and on Windows puts standard input and output in binary mode.
void InstallCleanupHandlers();

// Whether nothing at all is found under `path` (md5sum's --ignore-missing passes over such
// names, but not over files it cannot read).
bool PathMissing(const std::string& path);

// Whether standard error is a terminal (a person watching a long operation).
bool StderrIsTerminal();

// The width of the terminal standard error is on; 0 when not known.
unsigned StderrColumns();

// Whether `path` can be read while other inputs are read and outputs written, in any order,
// with the same bytes as in turn: a regular file other than the one standard output writes
// to, a directory, or nothing at all (its open fails alone). Standard input, FIFOs and
// devices are not: what they give depends on who reads first (-j keeps them in turn).
bool ReadsAlone(const std::string& path);

// The size of `path` ("-": standard input) when it is a regular file; -1 otherwise.
std::int64_t RegularFileSize(const std::string& path);

// The processors this process may run on: its affinity mask where the system has one,
// else the hardware's threads; at least 1.
unsigned UsableCores();

// Reads a small file whole (a key file). On kCannotOpen and kCannotRead `reason` is the
// system's message; on kTooLarge `contents` holds more than `limit` bytes read so far.
// `exposedMode`, when given, receives the file's permission bits (e.g. 0644) if they grant
// its group or others any access, and 0 otherwise; taken from the open file, so they are
// those of the contents read. On Windows it is always 0: access lists have no such bits,
// and the tool writes its own key files owner-only (see Sink).
enum class SmallFile { kOk, kCannotOpen, kNotAFile, kCannotRead, kTooLarge };
SmallFile ReadSmallFile(const std::string& path, std::size_t limit, std::string& contents, std::string& reason,
                        unsigned* exposedMode = nullptr);

// Reads an inherited descriptor (0: standard input) to its end, as ReadSmallFile reads a
// file; kCannotOpen when `fd` is not open for reading. The descriptor stays open.
SmallFile ReadSmallDescriptor(int fd, std::size_t limit, std::string& contents, std::string& reason);

// Whether `path` names an existing regular file (through any symbolic links): a file that
// an output there would replace. Devices, FIFOs and missing paths are not.
bool IsExistingFile(const std::string& path);

// Fills `out` with `n` bytes from the system's cryptographic random generator (getrandom on
// Linux, getentropy on other POSIX systems, BCryptGenRandom on Windows), for new keys.
// Failure(kIo) when the system gives none; it never returns fewer.
void RandomBytes(char* out, std::size_t n);

}  // namespace zeltool
