#include "cipher/AesChain.h"

#include <cstring>

#include "cipher/Aes128Bitsliced.h"
#include "cipher/Aes128Ni.h"
#include "cipher/Aes128RoundKeys.h"
#include "cipher/Aes128Vaes.h"
#include "frame/SecureWipe.h"

namespace zel::aes {

namespace bs = aes128::bitsliced;
using aes128::Engine;

// The bitsliced schedule (1.4 KB) in a block of its own, made for the portable engine only:
// at 64-byte messages, writing and wiping it on the others shows.
struct AesChain::State {
  Mode mode;
  bool encrypting;
  Engine engine;
  aes128::RoundKeys keys;             // the instruction engines'
  bs::KeySchedule* planes = nullptr;  // the bitsliced engine's
  std::uint8_t iv[16];
  std::uint8_t chain[16];
};

namespace {

// ECB and CBC decrypt with the inverse cipher; CFB and OFB run the cipher both ways.
bool UsesInverse(Mode mode, bool encrypting) { return !encrypting && (mode == Mode::kECB || mode == Mode::kCBC); }

void Xor16(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b) {
  for (int i = 0; i < 16; ++i) out[i] = static_cast<std::uint8_t>(a[i] ^ b[i]);
}

// The bitsliced engine. The serial modes take one block per group (an eighth of its speed,
// but constant time like the rest); the chained decryptions one group of blocks at a time.
void SerialPortable(const bs::KeySchedule& ks, Mode mode, std::uint8_t chain[16], const std::uint8_t* in,
                    std::uint8_t* out, std::size_t blocks) {
  std::uint8_t x[16];
  for (std::size_t i = 0; i < blocks; ++i, in += 16, out += 16) {
    if (mode == Mode::kCBC) {
      Xor16(x, chain, in);
      bs::Encrypt(ks, x, 16, chain);  // c[i] = E(c[i-1] ^ p[i])
      std::memcpy(out, chain, 16);
    } else if (mode == Mode::kCFB) {
      bs::Encrypt(ks, chain, 16, x);  // c[i] = E(c[i-1]) ^ p[i]
      Xor16(chain, x, in);
      std::memcpy(out, chain, 16);
    } else {
      bs::Encrypt(ks, chain, 16, chain);  // o[i] = E(o[i-1])
      Xor16(out, in, chain);
    }
  }
  frame::SecureWipe(x, sizeof x);
}

// out[i] = Cipher(src[i]) ^ mix[i]: for CBC src is the ciphertext block and mix the one
// before it, for CFB the other way round.
void ParallelPortable(const bs::KeySchedule& ks, Mode mode, std::uint8_t chain[16], const std::uint8_t* in,
                      std::uint8_t* out, std::size_t blocks) {
  constexpr std::size_t kGroup = bs::kGroupBlocks;
  std::uint8_t before[16 * kGroup], cipher[16 * kGroup];
  while (blocks > 0) {
    const std::size_t n = blocks < kGroup ? blocks : kGroup, bytes = 16 * n;
    std::memcpy(before, chain, 16);
    std::memcpy(before + 16, in, bytes - 16);
    std::memcpy(chain, in + bytes - 16, 16);  // read before `out`, which may be `in`, is written
    if (mode == Mode::kCBC) {
      bs::Decrypt(ks, in, bytes, cipher);
      for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(cipher[i] ^ before[i]);
    } else {
      bs::Encrypt(ks, before, bytes, cipher);
      for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(cipher[i] ^ in[i]);
    }
    in += bytes;
    out += bytes;
    blocks -= n;
  }
  frame::SecureWipe(before, sizeof before);
  frame::SecureWipe(cipher, sizeof cipher);
}

aes128::vaes::Width WidthOf(Engine engine) {
  return engine == Engine::kVaes512 ? aes128::vaes::Width::k512 : aes128::vaes::Width::k256;
}

}  // namespace

AesChain::AesChain(Mode mode, bool encrypting, const std::uint8_t key[16], const std::uint8_t iv[16], Engine engine)
    : state_(new State) {
  State& s = *state_;
  s.mode = mode;
  s.encrypting = encrypting;
  const bool fast = engine != Engine::kReference && engine != Engine::kPortable && aes128::EngineAvailable(engine);
  s.engine = fast ? engine : Engine::kPortable;
  const bool inverse = UsesInverse(mode, encrypting);
  if (s.engine == Engine::kPortable) {
    try {
      s.planes = new bs::KeySchedule;
    } catch (...) {
      delete state_;
      throw;
    }
    bs::ExpandKey(key, inverse ? bs::Direction::kDecrypt : bs::Direction::kEncrypt, *s.planes);
  } else {
    aes128::ni::ExpandKeys(key, inverse, s.keys);
  }
  if (iv != nullptr) {
    std::memcpy(s.iv, iv, 16);
  } else {
    std::memset(s.iv, 0, 16);
  }
  std::memcpy(s.chain, s.iv, 16);
}

AesChain::~AesChain() {
  if (state_->planes != nullptr) {
    frame::SecureWipe(state_->planes, sizeof *state_->planes);
    delete state_->planes;
  }
  frame::SecureWipe(state_, sizeof *state_);
  delete state_;
}

void AesChain::Process(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  State& s = *state_;
  if (blocks == 0) return;
  const bool serial = s.mode == Mode::kOFB || (s.encrypting && s.mode != Mode::kECB);
  if (s.engine == Engine::kPortable) {
    if (s.mode == Mode::kECB) {
      if (s.encrypting) {
        bs::Encrypt(*s.planes, in, 16 * blocks, out);
      } else {
        bs::Decrypt(*s.planes, in, 16 * blocks, out);
      }
    } else if (serial) {
      SerialPortable(*s.planes, s.mode, s.chain, in, out, blocks);
    } else {
      ParallelPortable(*s.planes, s.mode, s.chain, in, out, blocks);
    }
    return;
  }
  if (serial) {
    // One block depends on the one before: the AES instructions' latency bounds every engine
    // alike, and the 128-bit loop has the shortest chain.
    switch (s.mode) {
      case Mode::kCBC:
        aes128::ni::CbcEncrypt(s.keys, s.chain, in, out, blocks);
        break;
      case Mode::kCFB:
        aes128::ni::CfbEncrypt(s.keys, s.chain, in, out, blocks);
        break;
      default:
        aes128::ni::Ofb(s.keys, s.chain, in, out, blocks);
        break;
    }
    return;
  }
  if (s.engine == Engine::kAesNi) {
    switch (s.mode) {
      case Mode::kECB:
        if (s.encrypting) {
          aes128::ni::EncryptBlocks(s.keys, in, out, blocks);
        } else {
          aes128::ni::DecryptBlocks(s.keys, in, out, blocks);
        }
        break;
      case Mode::kCBC:
        aes128::ni::CbcDecrypt(s.keys, s.chain, in, out, blocks);
        break;
      default:
        aes128::ni::CfbDecrypt(s.keys, s.chain, in, out, blocks);
        break;
    }
    return;
  }
  const aes128::vaes::Width width = WidthOf(s.engine);
  switch (s.mode) {
    case Mode::kECB:
      if (s.encrypting) {
        aes128::vaes::EncryptBlocks(width, s.keys, in, out, blocks);
      } else {
        aes128::vaes::DecryptBlocks(width, s.keys, in, out, blocks);
      }
      break;
    case Mode::kCBC:
      aes128::vaes::CbcDecrypt(width, s.keys, s.chain, in, out, blocks);
      break;
    default:
      aes128::vaes::CfbDecrypt(width, s.keys, s.chain, in, out, blocks);
      break;
  }
}

void AesChain::Restart() { std::memcpy(state_->chain, state_->iv, 16); }

Engine AesChain::engine() const { return state_->engine; }

}  // namespace zel::aes
