// The AES padding check on a secret last block: the decrypted block is plaintext, and a
// check that branched on it would tell a padding oracle what it holds. Every scheme must
// come out clean on valid and on refused blocks alike; the verdict is made public only
// after the check, as the pipeline does when it acts on it.
#include <array>
#include <vector>

#include <cryptopp/filters.h>

#include "cipher/AesPadding.h"
#include "ct/CtProbe.h"

namespace {

using Scheme = CryptoPP::BlockPaddingSchemeDef::BlockPaddingScheme;
using SchemeDef = CryptoPP::BlockPaddingSchemeDef;
using Block = std::array<unsigned char, 16>;

// Plaintext bytes ending in `pad` bytes of value `pad` (PKCS #7).
Block Pkcs(unsigned pad) {
  Block b{};
  for (unsigned i = 0; i < 16; ++i)
    b[i] = i < 16 - pad ? static_cast<unsigned char>(0x41 + i) : static_cast<unsigned char>(pad);
  return b;
}

// Plaintext bytes, then 0x80 at `at` and zeros.
Block OneAndZeros(unsigned at) {
  Block b{};
  for (unsigned i = 0; i < at; ++i) b[i] = static_cast<unsigned char>(0x61 + i);
  b[at] = 0x80;
  return b;
}

std::vector<Block> PkcsBlocks() {
  std::vector<Block> blocks = {Pkcs(1), Pkcs(2), Pkcs(7), Pkcs(15), Pkcs(16)};
  Block zero = Pkcs(4);
  zero[15] = 0;  // a padding length of 0
  Block large = Pkcs(4);
  large[15] = 17;  // longer than the block
  Block broken = Pkcs(6);
  broken[11] ^= 1;  // one padding byte off
  Block first = Pkcs(16);
  first[0] = 15;  // the farthest padding byte off
  blocks.insert(blocks.end(), {zero, large, broken, first});
  return blocks;
}

std::vector<Block> OneAndZerosBlocks() {
  std::vector<Block> blocks = {OneAndZeros(0), OneAndZeros(1), OneAndZeros(9), OneAndZeros(15)};
  Block none{};  // no 0x80 at all
  Block trailing = OneAndZeros(5);
  trailing[12] = 1;  // a non-zero byte after the 0x80
  Block other = OneAndZeros(8);
  other[8] = 0x81;  // not exactly 0x80
  blocks.insert(blocks.end(), {none, trailing, other});
  return blocks;
}

template <Scheme scheme>
bool Probe() {
  const std::vector<Block> blocks = scheme == SchemeDef::ONE_AND_ZEROS_PADDING ? OneAndZerosBlocks() : PkcsBlocks();
  bool right = true, sawValid = false, sawRefused = false;
  for (const Block& block : blocks) {
    const zel::aes::PaddingCheck expected = zel::aes::CheckPadding(scheme, block.data());
    Block secret = block;
    zel::frame::Secret(secret.data(), secret.size());
    zel::aes::PaddingCheck got = zel::aes::CheckPadding(scheme, secret.data());
    zelct::Public(&got, sizeof got);
    right = right && got.valid == expected.valid && got.length == expected.length;
    sawValid = sawValid || expected.valid;
    sawRefused = sawRefused || !expected.valid;
  }
  // Both verdicts must occur, or the blocks do not probe what they are meant to.
  return right && sawValid && sawRefused;
}

constexpr zelct::Probe kProbes[] = {
    {"pkcs", zelct::Always, Probe<SchemeDef::PKCS_PADDING>},
    {"default", zelct::Always, Probe<SchemeDef::DEFAULT_PADDING>},
    {"one-and-zeros", zelct::Always, Probe<SchemeDef::ONE_AND_ZEROS_PADDING>},
};

}  // namespace

int main(int argc, char** argv) { return zelct::Main(argc, argv, kProbes); }
