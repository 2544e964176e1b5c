// The raw Base64 routines on each path, bytes to encode and text to decode secret. Whether
// a text is valid and how many "=" end it are public (the result code and the output
// length tell them), so the routines declassify exactly those; valid and refused texts are
// both probed. "-short" runs the lengths below the vector kernels' block, which the AVX2
// path leaves to the portable code.
#include <string>
#include <vector>

#include "ct/CtProbe.h"
#include "encoding/Base64Codec.h"

namespace {

using zel::base64::Path;

// Bytes to encode: the AVX2 kernel takes 24 at a time.
constexpr std::size_t kEncodeLong[] = {24, 25, 26, 47, 48, 49, 50, 72, 100, 193};
constexpr std::size_t kEncodeShort[] = {1, 2, 3, 4, 5, 6, 20, 21, 22, 23};
// Bytes whose text is decoded: the AVX2 kernel takes eight groups, and the last group
// is always decoded on its own, so from 25 bytes (nine groups) on.
constexpr std::size_t kDecodeLong[] = {25, 26, 27, 48, 49, 50, 72, 100, 193};
constexpr std::size_t kDecodeShort[] = {1, 2, 3, 4, 5, 6, 21, 22, 23, 24};

struct Outcome {
  RB_DECL_TYPE result;
  unsigned long long length;
  std::vector<unsigned char> bytes;
  bool operator==(const Outcome& o) const { return result == o.result && length == o.length && bytes == o.bytes; }
};

// The output buffer is one byte longer than needed and starts filled, so a stray or
// missing write shows too.
Outcome Encode(Path path, const std::vector<unsigned char>& in) {
  Outcome o{RB_OK, 0, std::vector<unsigned char>((in.size() + 2) / 3 * 4 + 2, 0xA5)};
  o.result = zel::base64::Encode(path, reinterpret_cast<char*>(o.bytes.data()),
                                 reinterpret_cast<const char*>(in.data()), o.bytes.size(), in.size(), &o.length);
  zelct::Public(o.bytes.data(), o.bytes.size());
  return o;
}

Outcome Decode(Path path, const std::vector<unsigned char>& in) {
  Outcome o{RB_OK, 0, std::vector<unsigned char>(in.size() / 4 * 3 + 1, 0xA5)};
  o.result = zel::base64::Decode(path, reinterpret_cast<char*>(o.bytes.data()),
                                 reinterpret_cast<const char*>(in.data()), o.bytes.size(), in.size(), &o.length);
  zelct::Public(o.bytes.data(), o.bytes.size());
  return o;
}

// The text of `length` filler bytes.
std::vector<unsigned char> TextOf(std::size_t length) {
  const Outcome o = Encode(Path::kPortable, zelct::Filler(length, static_cast<unsigned>(length)));
  return std::vector<unsigned char>(o.bytes.begin(), o.bytes.begin() + static_cast<std::ptrdiff_t>(o.length));
}

template <Path path, std::size_t count>
bool EncodeLengths(const std::size_t (&lengths)[count]) {
  bool right = true;
  for (std::size_t length : lengths) {
    const std::vector<unsigned char> in = zelct::Filler(length, static_cast<unsigned>(length));
    right = right && Encode(path, zelct::SecretCopy(in)) == Encode(Path::kPortable, in);
  }
  return right;
}

// Each valid text, and copies spoilt in the body, in the last group and by an "=" that a
// character follows.
template <Path path, std::size_t count>
bool DecodeLengths(const std::size_t (&lengths)[count]) {
  bool right = true;
  for (std::size_t length : lengths) {
    const std::vector<unsigned char> text = TextOf(length);
    std::vector<std::vector<unsigned char>> texts(4, text);
    texts[1][texts[1].size() / 3] = '*';
    texts[2][texts[2].size() - 2] = '.';
    texts[3][texts[3].size() - 2] = '=';
    for (const auto& t : texts) right = right && Decode(path, zelct::SecretCopy(t)) == Decode(Path::kPortable, t);
  }
  return right;
}

template <Path path>
bool Available() {
  return zel::base64::Supported(path);
}

template <Path path>
bool EncodeLong() {
  return EncodeLengths<path>(kEncodeLong);
}
template <Path path>
bool EncodeShort() {
  return EncodeLengths<path>(kEncodeShort);
}
template <Path path>
bool DecodeLong() {
  return DecodeLengths<path>(kDecodeLong);
}
template <Path path>
bool DecodeShort() {
  return DecodeLengths<path>(kDecodeShort);
}
template <Path path>
bool EncodeAll() {
  return EncodeShort<path>() && EncodeLong<path>();
}
template <Path path>
bool DecodeAll() {
  return DecodeShort<path>() && DecodeLong<path>();
}

constexpr zelct::Probe kProbes[] = {
    {"portable-encode", zelct::Always, EncodeAll<Path::kPortable>},
    {"portable-decode", zelct::Always, DecodeAll<Path::kPortable>},
    {"avx2-encode", Available<Path::kAvx2>, EncodeLong<Path::kAvx2>},
    {"avx2-encode-short", Available<Path::kAvx2>, EncodeShort<Path::kAvx2>},
    {"avx2-decode", Available<Path::kAvx2>, DecodeLong<Path::kAvx2>},
    {"avx2-decode-short", Available<Path::kAvx2>, DecodeShort<Path::kAvx2>},
    {"avx512-vbmi-encode", Available<Path::kAvx512Vbmi>, EncodeAll<Path::kAvx512Vbmi>},
    {"avx512-vbmi-decode", Available<Path::kAvx512Vbmi>, DecodeAll<Path::kAvx512Vbmi>},
};

}  // namespace

int main(int argc, char** argv) { return zelct::Main(argc, argv, kProbes); }
