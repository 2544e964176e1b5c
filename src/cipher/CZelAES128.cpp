/*
 * Encrypts and decrypts buffers with AES-128, zero-completing a short last block. The buffer calls
 * replace the caller's output array and then either give the whole input to a fast engine or run a
 * byte-by-byte reference process. That process works in the instance's own fields: a block is
 * loaded into the state, the round keys are derived, the rounds change the state in place, and the
 * result is copied out. Because those fields are shared by the steps, an instance must not be used
 * by two threads at once on the reference path.
 */
#include <zelencrypt/CZelAES128.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cipher/Aes128Dispatch.h"
#include "frame/DeploymentSettings.h"
#include "frame/SecureWipe.h"

namespace {

// FIPS-197 Figure 7: the S-box, [high nibble][low nibble].
const unsigned char kSBox[16][16] = {
    {0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76},
    {0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0},
    {0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15},
    {0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75},
    {0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84},
    {0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf},
    {0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8},
    {0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2},
    {0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73},
    {0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb},
    {0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79},
    {0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08},
    {0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a},
    {0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e},
    {0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf},
    {0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16},
};

// FIPS-197 Figure 14: the inverse S-box.
const unsigned char kInvSBox[16][16] = {
    {0x52, 0x09, 0x6a, 0xd5, 0x30, 0x36, 0xa5, 0x38, 0xbf, 0x40, 0xa3, 0x9e, 0x81, 0xf3, 0xd7, 0xfb},
    {0x7c, 0xe3, 0x39, 0x82, 0x9b, 0x2f, 0xff, 0x87, 0x34, 0x8e, 0x43, 0x44, 0xc4, 0xde, 0xe9, 0xcb},
    {0x54, 0x7b, 0x94, 0x32, 0xa6, 0xc2, 0x23, 0x3d, 0xee, 0x4c, 0x95, 0x0b, 0x42, 0xfa, 0xc3, 0x4e},
    {0x08, 0x2e, 0xa1, 0x66, 0x28, 0xd9, 0x24, 0xb2, 0x76, 0x5b, 0xa2, 0x49, 0x6d, 0x8b, 0xd1, 0x25},
    {0x72, 0xf8, 0xf6, 0x64, 0x86, 0x68, 0x98, 0x16, 0xd4, 0xa4, 0x5c, 0xcc, 0x5d, 0x65, 0xb6, 0x92},
    {0x6c, 0x70, 0x48, 0x50, 0xfd, 0xed, 0xb9, 0xda, 0x5e, 0x15, 0x46, 0x57, 0xa7, 0x8d, 0x9d, 0x84},
    {0x90, 0xd8, 0xab, 0x00, 0x8c, 0xbc, 0xd3, 0x0a, 0xf7, 0xe4, 0x58, 0x05, 0xb8, 0xb3, 0x45, 0x06},
    {0xd0, 0x2c, 0x1e, 0x8f, 0xca, 0x3f, 0x0f, 0x02, 0xc1, 0xaf, 0xbd, 0x03, 0x01, 0x13, 0x8a, 0x6b},
    {0x3a, 0x91, 0x11, 0x41, 0x4f, 0x67, 0xdc, 0xea, 0x97, 0xf2, 0xcf, 0xce, 0xf0, 0xb4, 0xe6, 0x73},
    {0x96, 0xac, 0x74, 0x22, 0xe7, 0xad, 0x35, 0x85, 0xe2, 0xf9, 0x37, 0xe8, 0x1c, 0x75, 0xdf, 0x6e},
    {0x47, 0xf1, 0x1a, 0x71, 0x1d, 0x29, 0xc5, 0x89, 0x6f, 0xb7, 0x62, 0x0e, 0xaa, 0x18, 0xbe, 0x1b},
    {0xfc, 0x56, 0x3e, 0x4b, 0xc6, 0xd2, 0x79, 0x20, 0x9a, 0xdb, 0xc0, 0xfe, 0x78, 0xcd, 0x5a, 0xf4},
    {0x1f, 0xdd, 0xa8, 0x33, 0x88, 0x07, 0xc7, 0x31, 0xb1, 0x12, 0x10, 0x59, 0x27, 0x80, 0xec, 0x5f},
    {0x60, 0x51, 0x7f, 0xa9, 0x19, 0xb5, 0x4a, 0x0d, 0x2d, 0xe5, 0x7a, 0x9f, 0x93, 0xc9, 0x9c, 0xef},
    {0xa0, 0xe0, 0x3b, 0x4d, 0xae, 0x2a, 0xf5, 0xb0, 0xc8, 0xeb, 0xbb, 0x3c, 0x83, 0x53, 0x99, 0x61},
    {0x17, 0x2b, 0x04, 0x7e, 0xba, 0x77, 0xd6, 0x26, 0xe1, 0x69, 0x14, 0x63, 0x55, 0x21, 0x0c, 0x7d},
};

// RC(r), indexed by the round number r = 1 to 10.
const unsigned char kRoundConstants[11] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};

// Rows of the mixing matrices.
const unsigned char kMixMatrix[4][4] = {
    {0x02, 0x03, 0x01, 0x01}, {0x01, 0x02, 0x03, 0x01}, {0x01, 0x01, 0x02, 0x03}, {0x03, 0x01, 0x01, 0x02}};
// This undoes kMixMatrix in GF(2^8). Its first row times that matrix's first column is 0x1c ^ 0x0b
// ^ 0x0d ^ 0x1b = 0x01, and the other products likewise give the identity matrix.
const unsigned char kInvMixMatrix[4][4] = {
    {0x0e, 0x0b, 0x0d, 0x09}, {0x09, 0x0e, 0x0b, 0x0d}, {0x0d, 0x09, 0x0e, 0x0b}, {0x0b, 0x0d, 0x09, 0x0e}};

// Ten rounds use eleven round keys, 0 to 10, and kRoundConstants is sized for the same highest
// index.
constexpr int kRounds = 10;

// A negative length counts as 0.
std::size_t InputLength(int length) { return length > 0 ? static_cast<std::size_t>(length) : 0; }

// The division truncates before the multiplication: 17 gives 32 / 16 * 16 = 32, while 16 stays 16
// and 0 stays 0. Aligned input therefore gains no extra block.
std::size_t RoundedLength(std::size_t n) { return (n + 15) / 16 * 16; }

// Releases the caller's earlier buffer, then hands over a new one of `size` bytes. The
// fast paths write every byte, so only the block-by-block process needs it zero-filled.
unsigned char* ReplaceOutput(unsigned char** output, std::size_t size, bool zeroFill) {
  // `*output` must be null or come from new[], so callers have to initialise it before the first
  // call. The old buffer goes before the input is read, so the input must not lie inside it.
  // Clearing the pointer next keeps it from dangling if the allocation throws.
  delete[] * output;
  *output = nullptr;
  *output = zeroFill ? new unsigned char[size]() : new unsigned char[size];
  return *output;
}

// The first 16 key bytes, completed with zero bytes.
void CompleteKey(const unsigned char* key, int keyLength, unsigned char completed[16]) {
  // The test on `j` comes before the read, so a 5-byte key reads key[0] to key[4] and sets 11
  // zeros. A length of 0 or less reads nothing, and bytes past the sixteenth are ignored.
  for (int j = 0; j < 16; ++j) completed[j] = j < keyLength ? key[j] : 0;
}

// Selects the engine call only. The reference path takes its direction from the process and fields
// passed along with it, so the three must agree.
enum class Direction { kEncrypt, kDecrypt };

// One fast-path call: the key is expanded once for the whole buffer.
void RunEngine(zel::aes128::Engine engine, Direction direction, const unsigned char* data, std::size_t n,
               const unsigned char* key, int keyLength, unsigned char* out) {
  // The engines take no key length, so they are given a local copy that is always 16 bytes long.
  unsigned char completed[16];
  CompleteKey(key, keyLength, completed);
  if (direction == Direction::kEncrypt) {
    zel::aes128::EncryptBuffer(engine, completed, data, n, out);
  } else {
    // `n` is the true input length, while `out` has room for the rounded one, so completing a
    // short last block is left to the engine.
    zel::aes128::DecryptBuffer(engine, completed, data, n, out);
  }
  zel::frame::SecureWipe(completed, sizeof completed);
}

// The instance's fields a block passes through on the reference path: `process` reads it
// from `in` and the key from `key`, and leaves the result in `out`.
struct ReferenceFields {
  // Encryption binds this to plainText and decryption to cipherText, with `out` the other way
  // round.
  unsigned char* in;
  unsigned char* key;
  const unsigned char* out;
};

// Cipher and InvCipher: the whole buffer on the selected engine, or block by block through
// the instance's fields, each input block zero-completed and the key completed for each.
template <typename Process>
unsigned int CipherBuffer(Direction direction, const unsigned char* data, int length, const unsigned char* key,
                          int keyLength, unsigned char** output, ReferenceFields fields, Process&& process) {
  const std::size_t n = InputLength(length);
  const std::size_t rounded = RoundedLength(n);
  // Chosen before the allocation, because the choice decides whether the new buffer is
  // zero-filled.
  const zel::aes128::Engine engine = zel::aes128::SelectedEngine();
  unsigned char* out = ReplaceOutput(output, rounded, engine == zel::aes128::Engine::kReference);

  if (engine != zel::aes128::Engine::kReference) {
    RunEngine(engine, direction, data, n, key, keyLength, out);
    // The unsigned result matters at the top of the range: an int length of 2147483647 rounds up
    // to 2147483648, which no longer fits a 32-bit int.
    return static_cast<unsigned int>(rounded);
  }

  // Empty input skips the loop and returns 0, but `*output` is still a non-null zero-length array
  // that needs delete[].
  for (std::size_t i = 0; i < rounded / 16; ++i) {
    // The bound is tested before the read. With n = 20, the second block takes data[16] to
    // data[19] and then 12 zeros.
    for (std::size_t j = 0; j < 16; ++j) fields.in[j] = 16 * i + j < n ? data[16 * i + j] : 0;
    CompleteKey(key, keyLength, fields.key);
    process();
    // The field holds one block's result and the next pass overwrites it, so it is copied out
    // here.
    std::memcpy(out + 16 * i, fields.out, 16);
  }
  return static_cast<unsigned int>(rounded);
}

}  // namespace

// Lifecycle ----------------------------------------------------------------------------

CZelAES128::CZelAES128() { Init(); }

// The key, its schedule and the last blocks worked on do not outlive the instance.
CZelAES128::~CZelAES128() {
  // The two S-box copies are left out because they hold public constants and nothing derived from
  // the key or data.
  zel::frame::SecureWipe(plainText, sizeof plainText);
  zel::frame::SecureWipe(state, sizeof state);
  zel::frame::SecureWipe(cipherKey, sizeof cipherKey);
  zel::frame::SecureWipe(roundKeys, sizeof roundKeys);
  zel::frame::SecureWipe(cipherText, sizeof cipherText);
  zel::frame::SecureWipe(product, sizeof product);
}

CZelAES128* CZelAES128::CreateInstance() { return new CZelAES128(); }

// Takes the address of the caller's pointer so that it can be nulled, which makes a second call
// harmless. Other copies of the pointer are left dangling.
void CZelAES128::FreeInstance(CZelAES128** instance) {
  if (instance == nullptr || *instance == nullptr) return;
  delete *instance;
  *instance = nullptr;
}

CZelAES128& CZelAES128::operator=(const CZelAES128& other) {
  // memcpy must not be given overlapping ranges, so self-assignment is skipped. The copy includes
  // the key and its schedule, and each instance wipes its own on destruction.
  if (this != &other) {
    std::memcpy(plainText, other.plainText, sizeof plainText);
    std::memcpy(state, other.state, sizeof state);
    std::memcpy(cipherKey, other.cipherKey, sizeof cipherKey);
    std::memcpy(roundKeys, other.roundKeys, sizeof roundKeys);
    std::memcpy(cipherText, other.cipherText, sizeof cipherText);
    std::memcpy(sBox, other.sBox, sizeof sBox);
    std::memcpy(invSBox, other.invSBox, sizeof invSBox);
    std::memcpy(product, other.product, sizeof product);
  }
  return *this;
}

// Buffer operations --------------------------------------------------------------------

unsigned int CZelAES128::Cipher(unsigned char* data, int length, const unsigned char* key, int keyLength,
                                unsigned char** output) {
  return CipherBuffer(Direction::kEncrypt, data, length, key, keyLength, output, {plainText, cipherKey, cipherText},
                      [this] { EncryptionProcess(); });
}

unsigned int CZelAES128::Cipher(unsigned char* data, int length, unsigned char** output) {
  // The 16 states the default key's length, so CompleteKey adds no zeros to it.
  return Cipher(data, length, reinterpret_cast<const unsigned char*>(zel::settings::DefaultAesKey()), 16, output);
}

unsigned int CZelAES128::InvCipher(unsigned char* data, int length, const unsigned char* key, int keyLength,
                                   unsigned char** output) {
  // The result keeps the zero completion: 20 bytes encrypt to 32, and those decrypt to 32 with 12
  // trailing zeros. The caller must remember the original length.
  return CipherBuffer(Direction::kDecrypt, data, length, key, keyLength, output, {cipherText, cipherKey, plainText},
                      [this] { DecryptionProcess(); });
}

unsigned int CZelAES128::InvCipher(unsigned char* data, int length, unsigned char** output) {
  return InvCipher(data, length, reinterpret_cast<const unsigned char*>(zel::settings::DefaultAesKey()), 16, output);
}

// The per-block reference process ------------------------------------------------------

void CZelAES128::Init() {
  std::memset(plainText, 0, sizeof plainText);
  std::memset(state, 0, sizeof state);
  std::memset(cipherKey, 0, sizeof cipherKey);
  std::memset(roundKeys, 0, sizeof roundKeys);
  std::memset(cipherText, 0, sizeof cipherText);
  std::memset(sBox, 0, sizeof sBox);
  std::memset(invSBox, 0, sizeof invSBox);
  std::memset(product, 0, sizeof product);
  // The tables are filled after the clearing above, which would otherwise erase them.
  BuildSBox();
  BuildInvSBox();
}

void CZelAES128::BuildSBox() {
  for (int row = 0; row < 16; ++row) std::memcpy(sBox[row], kSBox[row], 16);
}

void CZelAES128::BuildInvSBox() {
  // Each entry reverses the forward table: 0x53 maps to 0xed there, and row 0xe, column 0xd here
  // holds 0x53.
  for (int row = 0; row < 16; ++row) std::memcpy(invSBox[row], kInvSBox[row], 16);
}

void CZelAES128::InitialState(const unsigned char* block) {
  std::memset(state, 0, sizeof state);
  std::memset(product, 0, sizeof product);
  // The state is filled column by column, as AES defines it: byte 6 lands in row 2, column 1. The
  // two copy-out methods use the same index formula, so all three must change together.
  for (int i = 0; i < 16; ++i) state[i % 4][i / 4] = block[i];
}

void CZelAES128::InitialCipherText() {
  for (int i = 0; i < 16; ++i) cipherText[i] = state[i % 4][i / 4];
}

void CZelAES128::InitialplainText() {
  for (int i = 0; i < 16; ++i) plainText[i] = state[i % 4][i / 4];
}

// Derives all eleven round keys from cipherKey, each from the one before. It reads the forward
// S-box in both directions, so BuildSBox must have run even for decryption.
void CZelAES128::KeyExpansion() {
  for (int i = 0; i < 16; ++i) roundKeys[0][i % 4][i / 4] = cipherKey[i];
  for (int r = 1; r <= kRounds; ++r) {
    const unsigned char(*p)[4] = roundKeys[r - 1];
    unsigned char(*n)[4] = roundKeys[r];
    auto s = [this](unsigned char b) { return sBox[b >> 4][b & 0x0F]; };
    // The previous key's last column enters rotated up by one row and substituted, and only row 0
    // takes the round constant. With p[0][0] = 0x2b and p[1][3] = 0xcf, round 1 gives 0x01 ^ 0x2b
    // ^ 0x8a = 0xa0.
    n[0][0] = kRoundConstants[r] ^ p[0][0] ^ s(p[1][3]);
    n[1][0] = p[1][0] ^ s(p[2][3]);
    n[2][0] = p[2][0] ^ s(p[3][3]);
    n[3][0] = p[3][0] ^ s(p[0][3]);
    for (int c = 1; c < 4; ++c) {
      // Uses the column just computed for this same key, so the columns must be built from left to
      // right.
      for (int row = 0; row < 4; ++row) n[row][c] = n[row][c - 1] ^ p[row][c];
    }
  }
}

// XOR is its own inverse, so encryption and decryption share this step and differ only in the
// order of the rounds.
void CZelAES128::AddRoundKey(int round) {
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 4; ++c) state[row][c] ^= roundKeys[round][row][c];
  }
}

void CZelAES128::SubBytes() {
  for (auto& row : state) {
    for (auto& b : row) b = sBox[b >> 4][b & 0x0F];
  }
}

void CZelAES128::InvSubBytes() {
  for (auto& row : state) {
    for (auto& b : row) b = invSBox[b >> 4][b & 0x0F];
  }
}

void CZelAES128::ShiftRows() {
  for (int r = 1; r < 4; ++r) {
    // The row is built aside because writing in place would overwrite bytes still to be read. Row
    // 1 holding a, b, c, d becomes b, c, d, a, and row 0 never moves.
    unsigned char rotated[4];
    for (int c = 0; c < 4; ++c) rotated[c] = state[r][(c + r) % 4];
    std::memcpy(state[r], rotated, 4);
  }
}

void CZelAES128::InvShiftRows() {
  for (int r = 1; r < 4; ++r) {
    unsigned char rotated[4];
    // The shifted index is on the writing side here, so bytes move right: in row 1, column 0 goes
    // to column 1.
    for (int c = 0; c < 4; ++c) rotated[(c + r) % 4] = state[r][c];
    std::memcpy(state[r], rotated, 4);
  }
}

void CZelAES128::MixColumns() {
  // The product is formed in a separate field, so the state stays intact while it is read and the
  // copy has no overlap.
  std::memcpy(state, GFMultplyBytesMatrix(&kMixMatrix[0][0], &state[0][0]), sizeof state);
}

void CZelAES128::InvMixColumns() {
  std::memcpy(state, GFMultplyBytesMatrix(&kInvMixMatrix[0][0], &state[0][0]), sizeof state);
}

unsigned char CZelAES128::GFMultplyByte(unsigned char a, unsigned char b) {
  unsigned char t[8];
  t[0] = a;
  for (int i = 0; i < 7; ++i) {
    // Doubles the previous entry and, when the top bit falls out, reduces it by the AES
    // polynomial: 0xae gives 0x15c, then 0x147, and the cast leaves 0x47.
    t[i + 1] = static_cast<unsigned char>((t[i] << 1) ^ ((t[i] & 0x80) ? 0x1b : 0x00));
  }
  unsigned char result = 0;
  for (int i = 0; i < 8; ++i) {
    // Adds the doublings that the bits of `b` select. For 0x57 times 0x13, bits 0, 1 and 4 give
    // 0x57 ^ 0xae ^ 0x07 = 0xfe.
    if (b & (1u << i)) result ^= t[i];
  }
  return result;
}

unsigned char* CZelAES128::GFMultplyBytesMatrix(const unsigned char* matrix, const unsigned char* operand) {
  for (int j = 0; j < 4; ++j) {
    for (int k = 0; k < 4; ++k) {
      unsigned char sum = 0;
      // Addition in this field is XOR. With the forward matrix, a column d4, bf, 5d, 30 gives 0xb3
      // ^ 0xda ^ 0x5d ^ 0x30 = 0x04 in row 0.
      for (int i = 0; i < 4; ++i) sum ^= GFMultplyByte(matrix[4 * j + i], operand[4 * i + k]);
      product[j][k] = sum;
    }
  }
  // Points into the instance, so the next multiplication overwrites the result. Callers copy it at
  // once and must not free it.
  return &product[0][0];
}

void CZelAES128::Round(int round) {
  SubBytes();
  ShiftRows();
  MixColumns();
  AddRoundKey(round);
}

void CZelAES128::InvRound(int round) {
  InvShiftRows();
  InvSubBytes();
  // The round key goes in before the columns are unmixed because the schedule holds untransformed
  // keys. Swapping these two steps would need keys passed through InvMixColumns first.
  AddRoundKey(round);
  InvMixColumns();
}

// The last round has no MixColumns, which is why it stands outside the loop and why decryption can
// start with AddRoundKey followed directly by InvShiftRows.
void CZelAES128::FinalRound() {
  SubBytes();
  ShiftRows();
  AddRoundKey(kRounds);
}

void CZelAES128::InvFinalRound() {
  InvShiftRows();
  InvSubBytes();
  AddRoundKey(0);
}

void CZelAES128::EncryptionProcess() {
  InitialState(plainText);
  KeyExpansion();
  // Needs both the loaded state and the expanded key, so the two calls above must come first.
  AddRoundKey(0);
  for (int r = 1; r < kRounds; ++r) Round(r);
  FinalRound();
  InitialCipherText();
}

void CZelAES128::DecryptionProcess() {
  InitialState(cipherText);
  KeyExpansion();
  AddRoundKey(kRounds);
  // Round keys run backwards, 10 before the loop, 9 to 1 inside it and 0 in InvFinalRound, to peel
  // off the encryption rounds from the last to the first.
  for (int r = kRounds - 1; r >= 1; --r) InvRound(r);
  InvFinalRound();
  InitialplainText();
}
