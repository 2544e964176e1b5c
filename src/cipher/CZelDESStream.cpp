#include <zelencrypt/CZelDESStream.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include <cryptopp/des.h>

#include "cipher/CipherPieces.h"
#include "frame/CallFrame.h"
#include "frame/DeploymentSettings.h"
#include "frame/SecureWipe.h"

namespace {

constexpr std::size_t kBlock = 8;

bool KnownVariant(DESVariant variant) { return variant >= DES_SINGLE && variant <= DES_THREE_KEY; }
bool KnownDirection(CipherDirection direction) { return direction == CIPHER_ENCRYPT || direction == CIPHER_DECRYPT; }

template <typename Cipher>
std::unique_ptr<CryptoPP::BlockCipher> Keyed(const char* key) {
  auto cipher = std::make_unique<Cipher>();
  cipher->SetKey(reinterpret_cast<const CryptoPP::byte*>(key), cipher->DefaultKeyLength());
  return cipher;
}

// The cipher object of the variant and direction, keyed with the bytes it reads, as CZelDES
// keys its own. Crypto++ overwrites the key schedule when the object goes.
std::unique_ptr<CryptoPP::BlockCipher> MakeCipher(DESVariant variant, bool encrypting, const char* key) {
  switch (variant) {
    case DES_SINGLE:
      return encrypting ? Keyed<CryptoPP::DES::Encryption>(key) : Keyed<CryptoPP::DES::Decryption>(key);
    case DES_TWO_KEY:
      return encrypting ? Keyed<CryptoPP::DES_EDE2::Encryption>(key) : Keyed<CryptoPP::DES_EDE2::Decryption>(key);
    case DES_THREE_KEY:
    default:
      return encrypting ? Keyed<CryptoPP::DES_EDE3::Encryption>(key) : Keyed<CryptoPP::DES_EDE3::Decryption>(key);
  }
}

}  // namespace

// As zel::des::Encrypt and Decrypt: whole blocks, the last completed with zeros. Decrypting,
// the last `filler` bytes taken are held back until Final, so that nothing past the output
// is deciphered.
struct CZelDESStream::State {
  State(DESVariant variant, bool encrypting, const char* key, std::size_t fillerCount)
      : encrypting(encrypting),
        filler(fillerCount),
        cipher(MakeCipher(variant, encrypting, key)),
        held(encrypting ? 0 : fillerCount) {}

  void Process(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
    if (blocks != 0) cipher->AdvancedProcessBlocks(in, nullptr, out, blocks * kBlock, 0);
  }

  // Ciphers the held bytes completed with zeros to whole blocks, writing the first `n`.
  void ProcessHeld(std::uint8_t* out, std::size_t n) {
    for (std::size_t offset = 0; offset < n; offset += kBlock) {
      std::uint8_t block[kBlock] = {};
      const std::size_t have = held.count() > offset ? held.count() - offset : 0;
      std::memcpy(block, held.bytes() + offset, have < kBlock ? have : kBlock);
      cipher->ProcessBlock(block);
      std::memcpy(out + offset, block, n - offset < kBlock ? n - offset : kBlock);
      zel::frame::SecureWipe(block, sizeof block);
    }
  }

  void Restart() noexcept {
    held.Clear();
    total = 0;
  }

  bool encrypting;
  std::size_t filler;
  std::unique_ptr<CryptoPP::BlockCipher> cipher;
  zel::cipher::HeldBytes<kBlock> held;
  std::uint64_t total = 0;
};

CZelDESStream::CZelDESStream() : state_(nullptr) {}

CZelDESStream::~CZelDESStream() { delete state_; }

int CZelDESStream::CreateInstance(CipherDirection direction, DESVariant variant, const char* key,
                                  std::size_t fillerCount, CZelDESStream** instance) {
  const bool encrypting = direction == CIPHER_ENCRYPT;
  if (zel::frame::AnyNull(key, instance) || !KnownVariant(variant) || !KnownDirection(direction) ||
      (encrypting && fillerCount != 0))
    return RESULT_INVALID_PARAM;
  // The state first: it goes again if the instance cannot be made.
  auto state = std::make_unique<State>(variant, encrypting, key, fillerCount);
  auto* made = new CZelDESStream;
  made->state_ = state.release();
  *instance = made;
  return RESULT_OK;
}

int CZelDESStream::CreateInstance(CipherDirection direction, DESVariant variant, std::size_t fillerCount,
                                  CZelDESStream** instance) {
  return CreateInstance(direction, variant, zel::settings::DefaultDesKey(), fillerCount, instance);
}

void CZelDESStream::FreeInstance(CZelDESStream** instance) {
  if (instance == nullptr || *instance == nullptr) return;
  delete *instance;
  *instance = nullptr;
}

int CZelDESStream::Update(const char* data, std::size_t length, char* output, std::size_t outputCapacity,
                          std::size_t& outputLength) {
  State& s = *state_;
  const std::size_t need = s.held.UpdateOutput(length);
  if (const int result = zel::cipher::StepChecks(data, length, output, outputCapacity, need); result != RESULT_OK)
    return result;
  return zel::frame::GuardedKeepingOutput([&] {
    s.held.Update(reinterpret_cast<const std::uint8_t*>(data), length, reinterpret_cast<std::uint8_t*>(output),
                  [&](const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) { s.Process(in, out, blocks); });
    s.total += length;
    outputLength = need;
    return RESULT_OK;
  });
}

int CZelDESStream::Final(char* output, std::size_t outputCapacity, std::size_t& outputLength,
                         std::size_t& fillerCount) {
  if (const int result = zel::cipher::StepChecks(nullptr, 0, output, outputCapacity, 0); result != RESULT_OK)
    return result;
  State& s = *state_;
  // The held bytes end the message; zero-completed they are the last blocks.
  const std::size_t rounded = (s.held.count() + kBlock - 1) / kBlock * kBlock;
  std::size_t need = 0, filler = 0;
  int refused = RESULT_OK;
  if (s.encrypting) {
    if (s.total == 0) refused = RESULT_INVALID_PARAM;
    need = rounded;
    filler = rounded - s.held.count();
  } else {
    // The updates wrote only blocks before the filler, so the rounded total covers it
    // exactly when the held bytes do.
    if (rounded < s.filler)
      refused = RESULT_NOT_BLOCK_ALIGNED;
    else
      need = rounded - s.filler;
    filler = s.filler;
  }
  if (refused != RESULT_OK) {
    s.Restart();
    return refused;
  }
  if (outputCapacity < need) return RESULT_INVALID_SIZE;
  return zel::frame::GuardedKeepingOutput([&] {
    s.ProcessHeld(reinterpret_cast<std::uint8_t*>(output), need);
    s.Restart();
    outputLength = need;
    fillerCount = filler;
    return RESULT_OK;
  });
}
