// CRC-16 on each path, the running register and the message secret: a CRC is often taken
// over a secret, and the register carries it from one call to the next. "<path>" runs
// every length of the folding code's branches from one lane on, "<path>-short" the
// lengths below one lane (1 to 15 bytes).
#include <cstdint>
#include <vector>

#include "ct/CtProbe.h"
#include "digest/Crc16.h"

namespace {

using zel::digest::Crc16Path;

constexpr std::size_t kLong[] = {16, 17, 31, 32, 33, 63, 64, 65, 100, 127, 128, 129, 255, 256, 300, 600};
constexpr std::size_t kShort[] = {1, 2, 3, 7, 8, 14, 15};

template <Crc16Path path, std::size_t count>
bool Lengths(const std::size_t (&lengths)[count]) {
  bool right = true;
  for (std::size_t length : lengths) {
    const std::vector<unsigned char> message = zelct::Filler(length, static_cast<unsigned>(length));
    const std::uint16_t start = 0x1D0F;
    const std::uint16_t expected = zel::digest::Crc16Portable(start, message.data(), length);
    std::uint16_t secretStart = start;
    zel::frame::Secret(&secretStart, sizeof secretStart);
    const std::vector<unsigned char> secret = zelct::SecretCopy(message);
    std::uint16_t got = zel::digest::Crc16On(path, secretStart, secret.data(), length);
    zelct::Public(&got, sizeof got);
    right = right && got == expected;
  }
  return right;
}

template <Crc16Path path>
bool Long() {
  return Lengths<path>(kLong);
}

template <Crc16Path path>
bool Short() {
  return Lengths<path>(kShort);
}

template <Crc16Path path>
bool Available() {
  return zel::digest::Crc16PathSupported(path);
}

constexpr zelct::Probe kProbes[] = {
    {"portable", zelct::Always, Long<Crc16Path::kPortable>},
    {"portable-short", zelct::Always, Short<Crc16Path::kPortable>},
    {"pclmulqdq", Available<Crc16Path::kClmul>, Long<Crc16Path::kClmul>},
    {"pclmulqdq-short", Available<Crc16Path::kClmul>, Short<Crc16Path::kClmul>},
    {"vpclmulqdq-avx2", Available<Crc16Path::kVpclmul256>, Long<Crc16Path::kVpclmul256>},
    {"vpclmulqdq-avx2-short", Available<Crc16Path::kVpclmul256>, Short<Crc16Path::kVpclmul256>},
    {"vpclmulqdq-avx512", Available<Crc16Path::kVpclmul512>, Long<Crc16Path::kVpclmul512>},
    {"vpclmulqdq-avx512-short", Available<Crc16Path::kVpclmul512>, Short<Crc16Path::kVpclmul512>},
};

}  // namespace

int main(int argc, char** argv) { return zelct::Main(argc, argv, kProbes); }
