// Inputs read in pieces in their declared form, outputs written in theirs: what lets every
// family work on data of any size in constant memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "Files.h"
#include "Text.h"

namespace zeltool {

// Overwrites bytes that may be plaintext or keys before their memory goes back: the
// library's own wipe, which the optimiser may not drop.
void Wipe(void* p, std::size_t n) noexcept;

// The largest input one library call takes (lengths are unsigned 32-bit).
inline constexpr std::uint64_t kMaxCallLength = 0xFFFFFFFFu;

// Bytes held by the tool: grown with realloc (large blocks are remapped, not copied), and
// wiped when released since they may be plaintext.
class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(std::size_t capacity) { Reserve(capacity); }
  ~Buffer();
  Buffer(Buffer&& other) noexcept;
  Buffer& operator=(Buffer&& other) noexcept;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  // Room for `capacity` bytes; keeps the contents.
  void Reserve(std::size_t capacity);
  void Resize(std::size_t size) { size_ = size; }
  void Append(const char* bytes, std::size_t n);

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// One input (a file or standard input) in its declared form: raw bytes, or hex or Base64
// text decoded while it is read.
class Reader {
 public:
  Reader(const std::string& path, Format format);
  // Fills `out` with up to `n` bytes; fewer only at the end of the input. Throws
  // Failure(kIo) when the text is not in its declared form.
  std::size_t Read(char* out, std::size_t n);
  const std::string& name() const { return file_.name(); }
  // The number of bytes a raw regular file holds; -1 when not known before reading.
  std::int64_t KnownSize() const { return format_ == Format::kRaw ? file_.KnownSize() : -1; }
  // The next bytes of a raw input where they lie (see InputFile::View); null for the text
  // forms, which only Read decodes.
  const char* View(std::size_t& n) { return format_ == Format::kRaw ? file_.View(n) : nullptr; }

 private:
  InputFile file_;
  Format format_;
  TextDecoder decoder_;
  std::string decoded_;
  std::size_t decodedAt_ = 0;
  bool ended_ = false;
};

// Reads a whole input into memory for work that must be done in one library call; throws
// Failure(kRefused) with `tooLarge` (given the size) when it holds more than `limit` bytes:
// more than one call takes is an input the library would refuse, exit 5.
Buffer ReadWhole(Reader& reader, std::uint64_t limit,
                 const std::function<std::string(const std::string& size)>& tooLarge);

// Output in its declared form: raw bytes, or hex or Base64 text as one line ended by a
// line break at Finish(). Raw output to a terminal is refused, except recovered
// `plaintext` that holds no control characters.
class Writer {
 public:
  Writer(Sink& sink, Format format, bool plaintext = false, bool lineBreak = true);
  void Write(const char* bytes, std::size_t n);
  void Finish();

 private:
  Sink& sink_;
  Format format_;
  bool plaintext_;
  bool lineBreak_;
  TextEncoder encoder_;
  std::string text_;
};

// Bytes per library call for the families that stream: large enough that the calls cost
// nothing measurable, small enough that two pieces in flight stay far below 64 MiB.
inline constexpr std::size_t kPieceSize = std::size_t{4} << 20;

}  // namespace zeltool
