// The shared input/output layer: input mapped from a file (or read from a pipe), output
// written to a temporary file in the target's directory and renamed into place, and the
// raw / hex / Base64 forms of --in and --out. Every call into the operating system is in
// Io.cpp (POSIX, or Win32 when built for Windows); the rest of the tool has none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zeltool {

// The largest input one library call takes (lengths are unsigned 32-bit).
inline constexpr std::uint64_t kMaxCallLength = 0xFFFFFFFFu;

// Read-only bytes of one input: a file mapped into memory without a copy, or standard
// input ("-" or empty name) read into memory. Move-only.
class Input {
 public:
  static Input Open(const std::string& path);
  Input(Input&& other) noexcept;
  Input& operator=(Input&&) = delete;
  Input(const Input&) = delete;
  ~Input();

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  // The name to show in messages and checksum lines: the path, or "-" for standard input.
  const std::string& name() const { return name_; }

 private:
  Input() = default;
  std::string name_;
  const char* data_ = "";
  std::size_t size_ = 0;
  void* map_ = nullptr;
  std::size_t mapLength_ = 0;
  std::string buffer_;
};

// Bytes either viewed in an Input or owned after decoding.
class Payload {
 public:
  Payload(const char* data, std::size_t size) : view_(data), size_(size) {}
  explicit Payload(std::string owned) : owned_(std::move(owned)), isOwned_(true), size_(owned_.size()) {}
  const char* data() const { return isOwned_ ? owned_.data() : view_; }
  std::size_t size() const { return size_; }
  // The size as a library length; throws Failure(kIo) when it exceeds one call's limit.
  unsigned int length(const std::string& what) const;

 private:
  std::string owned_;
  const char* view_ = nullptr;
  bool isOwned_ = false;
  std::size_t size_;
};

enum class Format { kRaw, kHex, kBase64 };
Format ParseFormat(const std::string& name);

// Decodes `in` from `format` (hex and Base64 may hold blanks and line breaks).
// Throws Failure(kIo) naming `what` when the text is not in that form.
Payload Decode(const Input& in, Format format);

std::string ToHex(const unsigned char* bytes, std::size_t n, bool upper = false);
// Strict hex (blanks and line breaks ignored); returns false when not hex.
bool FromHex(const char* text, std::size_t n, std::string& out);
// The bytes of a hex literal that is known to be valid (the self-tests' vectors).
std::string Unhex(const char* hex);
std::string ToBase64(const char* bytes, std::size_t n);
bool FromBase64(const char* text, std::size_t n, std::string& out);

// Output to a file (`-o FILE`) or standard output ("-"). A regular file is written to a
// temporary file beside it and renamed into place by Commit(); without Commit() nothing is
// left behind, whatever fails on the way (a signal included).
class Sink {
 public:
  // `secret` files (key files) get mode 0600; others 0666 less the umask. On Windows
  // modes do not apply: a secret file gets a protected ACL granting its owner alone,
  // others inherit the directory's ACL.
  explicit Sink(const std::string& path, bool secret = false);
  ~Sink();
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void Write(const char* bytes, std::size_t n);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  void Commit();

  bool isTerminal() const { return terminal_; }
  bool isStdout() const { return fd_ == 1; }
  // Refuses raw binary output to a terminal, with a hint at -o and --out.
  void RefuseBinaryToTerminal() const;

 private:
  std::string path_;
  std::string temp_;
  int fd_ = -1;
#ifdef _WIN32
  void* handle_ = nullptr;  // the file written, when it is not standard output
#endif
  bool terminal_ = false;
  bool committed_ = false;
};

// Writes the bytes to `sink` in `format` (text forms end with a line break). Raw output to a
// terminal is refused, except recovered `plaintext` that holds no control characters.
void WriteFormatted(Sink& sink, const char* bytes, std::size_t n, Format format, bool plaintext = false);
bool LooksLikeText(const char* bytes, std::size_t n);

// Installs the handlers that remove an unfinished temporary file on SIGINT, SIGTERM, SIGHUP
// (on Windows SIGINT, SIGBREAK and SIGTERM), and on Windows puts standard input and output
// in binary mode so that no byte is translated.
void InstallCleanupHandlers();

// Whether standard error is a terminal (a person watching a long operation).
bool StderrIsTerminal();

// Reads a small file whole (a key file). On kCannotOpen and kCannotRead `reason` is the
// system's message; on kTooLarge `contents` holds more than `limit` bytes read so far.
enum class SmallFile { kOk, kCannotOpen, kNotAFile, kCannotRead, kTooLarge };
SmallFile ReadSmallFile(const std::string& path, std::size_t limit, std::string& contents, std::string& reason);

}  // namespace zeltool
