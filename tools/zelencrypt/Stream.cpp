/*
 * Moves data in bounded pieces, decoding hex or Base64 on the way in and encoding it on the way
 * out. A Reader feeds file text to its decoder and hands out the decoded bytes; a Writer sends
 * encoded text to a Sink it holds by reference, which must outlive it. ReadWhole drains a Reader
 * into one Buffer. Callers must read until a short count and end a Writer with Finish(), or the
 * end of the data goes unchecked or unwritten.
 */
#include "Stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <zelencrypt/CZelWipe.h>

#include "Tool.h"

namespace zeltool {

void Wipe(void* p, std::size_t n) noexcept { CZelWipe::Wipe(p, n); }

namespace {

constexpr std::size_t kReadPiece = std::size_t{1} << 20;

}  // namespace

// Buffer ---------------------------------------------------------------------------------

Buffer::~Buffer() {
  if (data_) {
    Wipe(data_, size_);
    std::free(data_);
  }
}

Buffer::Buffer(Buffer&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
  other.data_ = nullptr;
  other.size_ = other.capacity_ = 0;
}

Buffer& Buffer::operator=(Buffer&& other) noexcept {
  if (this != &other) {
    // The destructor wipes and frees the old block, then the object is rebuilt in place, which
    // relies on the move constructor not throwing. Without the self test, a buffer would free the
    // block it is about to take.
    this->~Buffer();
    new (this) Buffer(std::move(other));
  }
  return *this;
}

void Buffer::Reserve(std::size_t capacity) {
  // The test of data_ makes even Reserve(0) allocate on an empty buffer, so data() is not null
  // afterwards.
  if (capacity <= capacity_ && data_) return;
  // Never 0 bytes: realloc may then free the block and return null.
  void* grown = std::realloc(data_, std::max<std::size_t>(capacity, 1));
  // A failed realloc leaves the old block alone, and data_ still owns it.
  if (!grown) throw std::bad_alloc();
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

void Buffer::Append(const char* bytes, std::size_t n) {
  if (size_ + n > capacity_) Reserve(std::max(size_ + n, capacity_ + capacity_ / 2));
  std::memcpy(data_ + size_, bytes, n);
  size_ += n;
}

// Reader ---------------------------------------------------------------------------------

Reader::Reader(const std::string& path, Format format) : file_(path), format_(format), decoder_(format) {}

std::size_t Reader::Read(char* out, std::size_t n) {
  if (format_ == Format::kRaw) return file_.Read(out, n);
  std::size_t done = 0;
  std::string text;
  while (done < n) {
    if (decodedAt_ == decoded_.size()) {
      if (ended_) break;
      decoded_.clear();
      decodedAt_ = 0;
      text.resize(kReadPiece);
      text.resize(file_.Read(&text[0], kReadPiece));
      if (text.empty()) {
        ended_ = true;
        if (!decoder_.Finish()) break;
        continue;
      }
      if (!decoder_.Feed(text.data(), text.size(), decoded_)) break;
      continue;
    }
    const std::size_t take = std::min(n - done, decoded_.size() - decodedAt_);
    std::memcpy(out + done, decoded_.data() + decodedAt_, take);
    done += take;
    decodedAt_ += take;
  }
  // A short count is accepted only when the file has ended and the decoder agrees; a failed Feed
  // leaves ended_ false and so throws here. Text beyond the n bytes asked for is not judged until
  // a later call.
  if (done < n && !(ended_ && decoder_.Finish()))
    throw Failure(kIo,
                  name() + ": input is not " + (format_ == Format::kHex ? "hex (--in hex)" : "Base64 (--in base64)"));
  return done;
}

Buffer ReadWhole(Reader& reader, std::uint64_t limit,
                 const std::function<std::string(const std::string& size)>& tooLarge) {
  Buffer whole;
  const std::int64_t known = reader.KnownSize();
  if (known >= 0 && static_cast<std::uint64_t>(known) > limit) throw Failure(kRefused, tooLarge(std::to_string(known)));
  // One byte past a known size tells a file that grew while it was read; a file that did not
  // ends in that byte's room, so the buffer is never grown at its very end.
  whole.Reserve(known > 0 ? static_cast<std::size_t>(known) + 1 : kReadPiece);
  for (;;) {
    if (whole.capacity() == whole.size()) whole.Reserve(whole.capacity() + std::max(kReadPiece, whole.capacity() / 2));
    const std::size_t want = std::min(kReadPiece, whole.capacity() - whole.size());
    const std::size_t got = reader.Read(whole.data() + whole.size(), want);
    whole.Resize(whole.size() + got);
    // Checked after each piece, so an input of unknown size passes the limit by one piece at most.
    if (whole.size() > limit) throw Failure(kRefused, tooLarge("more than " + std::to_string(limit)));
    if (got < want) break;
  }
  return whole;
}

// Writer ---------------------------------------------------------------------------------

void Sink::RefuseBinaryToTerminal() const {
  if (terminal_)
    throw Failure(kUsage, "refusing to write binary output to a terminal: use -o FILE or --out hex|base64");
}

Writer::Writer(Sink& sink, Format format, bool plaintext, bool lineBreak)
    : sink_(sink), format_(format), plaintext_(plaintext), lineBreak_(lineBreak), encoder_(format) {
  if (format_ == Format::kRaw && !plaintext_) sink_.RefuseBinaryToTerminal();
}

void Writer::Write(const char* bytes, std::size_t n) {
  if (format_ == Format::kRaw) {
    // With a terminal, only plaintext gets this far, as the constructor refused the rest. Each
    // piece is judged by itself, so earlier ones may already be on the screen.
    if (sink_.isTerminal() && !LooksLikeText(bytes, n)) sink_.RefuseBinaryToTerminal();
    sink_.Write(bytes, n);
    return;
  }
  // A slice at a time, so that the text never costs more memory than a slice's worth.
  for (std::size_t at = 0; at < n; at += kReadPiece) {
    text_.clear();
    // The encoder carries over what does not fill a Base64 group: 1 MiB leaves one byte, which the
    // next slice or Finish() completes.
    encoder_.Feed(bytes + at, std::min(kReadPiece, n - at), text_);
    sink_.Write(text_);
  }
}

void Writer::Finish() {
  if (format_ == Format::kRaw) return;
  text_.clear();
  encoder_.Finish(text_);
  if (lineBreak_) text_.push_back('\n');
  sink_.Write(text_);
}

}  // namespace zeltool
