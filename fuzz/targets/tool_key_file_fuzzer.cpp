// A key file that may hold anything, read as --key-file FILE and --key-fd N read it for a
// key of a size the families ask (8, 16, 24, 32 bytes, or any), or grown past the size a
// key file may have. Only Failure(kBadKey) may come out; a key that loads has exactly the
// size asked, and is the hex text decoded when the contents, less blanks and line breaks
// around them, are hex digits only, else the contents byte for byte.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Keys.h"
#include "Tool.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// What a key file of `contents` means, as the documentation of --key-file says: false for
// hex text of an odd number of digits.
bool Expected(const std::string& contents, std::string& key) {
  std::size_t b = 0, e = contents.size();
  while (b < e && IsBlank(contents[b])) ++b;
  while (e > b && IsBlank(contents[e - 1])) --e;
  bool hex = b < e;
  for (std::size_t i = b; i < e && hex; ++i) hex = HexValue(contents[i]) >= 0;
  if (!hex) {
    key = contents;
    return true;
  }
  if ((e - b) % 2) return false;
  key.clear();
  for (std::size_t i = b; i < e; i += 2)
    key.push_back(static_cast<char>(HexValue(contents[i]) << 4 | HexValue(contents[i + 1])));
  return true;
}

// The contents in a file of their own (mode 0600, as mkstemp makes it), removed at the end.
class TempFile {
 public:
  explicit TempFile(const std::string& contents) {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/zel_key_fuzz_XXXXXX";
    const int fd = mkstemp(path_.data());
    ZEL_FUZZ_CHECK(fd >= 0);
    for (std::size_t at = 0; at < contents.size();) {
      const ssize_t n = write(fd, contents.data() + at, contents.size() - at);
      ZEL_FUZZ_CHECK(n > 0);
      at += static_cast<std::size_t>(n);
    }
    close(fd);
  }
  ~TempFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The key `options` load for `size` bytes; false when refused, with kBadKey.
bool Load(const zeltool::KeyOptions& options, std::size_t size, std::string& key) {
  try {
    std::unique_ptr<zeltool::Secret> secret = zeltool::LoadKey(options, size, "fuzz");
    ZEL_FUZZ_CHECK(secret != nullptr);
    key.assign(secret->data(), secret->size());
    return true;
  } catch (const zeltool::Failure& failure) {
    ZEL_FUZZ_CHECK(failure.exitCode() == zeltool::kBadKey);
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  zelfuzz::Input in(bytes, size);
  static const std::size_t kSizes[] = {8, 16, 24, 32};
  const std::uint8_t pick = in.Byte();
  const std::size_t keySize = pick < 128 ? kSizes[pick % 4] : pick == 255 ? 16 : pick - 128;
  const std::vector<char> raw = in.Rest();
  std::string contents(raw.begin(), raw.end());
  if (pick == 255) {
    // Past the 64 KiB a key file may hold: refused however it starts.
    contents.resize(std::size_t{1} << 16 | 1, ' ');
    const TempFile file(contents);
    zeltool::KeyOptions options;
    options.file = file.path();
    std::string key;
    ZEL_FUZZ_CHECK(!Load(options, keySize, key));
    return 0;
  }

  std::string expected;
  const bool meaningful = Expected(contents, expected);
  const bool loads = meaningful && expected.size() == keySize;

  // The text parsing alone.
  try {
    const std::unique_ptr<zeltool::Secret> parsed = zeltool::KeyFromFileContents(contents, "key file");
    ZEL_FUZZ_CHECK(meaningful);
    ZEL_FUZZ_CHECK(std::string(parsed->data(), parsed->size()) == expected);
  } catch (const zeltool::Failure& failure) {
    ZEL_FUZZ_CHECK(failure.exitCode() == zeltool::kBadKey);
    ZEL_FUZZ_CHECK(!meaningful);
  }

  // Through a file, by name and by descriptor.
  const TempFile file(contents);
  ZEL_FUZZ_CHECK(zeltool::ReadKeyFile(file.path()) == contents);
  zeltool::KeyOptions byName;
  byName.file = file.path();
  std::string key;
  ZEL_FUZZ_CHECK(Load(byName, keySize, key) == loads);
  if (loads) ZEL_FUZZ_CHECK(key == expected);

  zeltool::KeyOptions byDescriptor;
  byDescriptor.fd = open(file.path().c_str(), O_RDONLY);
  ZEL_FUZZ_CHECK(byDescriptor.fd >= 0);
  key.clear();
  const bool loadsByDescriptor = Load(byDescriptor, keySize, key);
  close(byDescriptor.fd);
  ZEL_FUZZ_CHECK(loadsByDescriptor == loads);
  if (loads) ZEL_FUZZ_CHECK(key == expected);
  return 0;
}
