#include "cipher/AesChain.h"

#include <cstring>
#include <memory>

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include "frame/SecureWipe.h"

namespace zel::aes {

// Crypto++'s mode objects keep the chaining value between ProcessData calls.
struct AesChain::State {
  Mode mode;
  bool encrypting;
  std::uint8_t key[16];
  std::uint8_t iv[16];
  std::unique_ptr<CryptoPP::SymmetricCipher> cipher;

  void Key() {
    using CryptoPP::AES;
    switch (mode) {
      case Mode::kECB:
        if (encrypting) {
          auto c = std::make_unique<CryptoPP::ECB_Mode<AES>::Encryption>();
          c->SetKey(key, 16);
          cipher = std::move(c);
        } else {
          auto c = std::make_unique<CryptoPP::ECB_Mode<AES>::Decryption>();
          c->SetKey(key, 16);
          cipher = std::move(c);
        }
        break;
      case Mode::kCBC:
        if (encrypting) cipher = std::make_unique<CryptoPP::CBC_Mode<AES>::Encryption>(key, 16, iv);
        else cipher = std::make_unique<CryptoPP::CBC_Mode<AES>::Decryption>(key, 16, iv);
        break;
      case Mode::kCFB:
        if (encrypting) cipher = std::make_unique<CryptoPP::CFB_Mode<AES>::Encryption>(key, 16, iv);
        else cipher = std::make_unique<CryptoPP::CFB_Mode<AES>::Decryption>(key, 16, iv);
        break;
      case Mode::kOFB:
        cipher = std::make_unique<CryptoPP::OFB_Mode<AES>::Encryption>(key, 16, iv);
        break;
    }
  }
};

AesChain::AesChain(Mode mode, bool encrypting, const std::uint8_t key[16], const std::uint8_t iv[16])
    : state_(new State) {
  state_->mode = mode;
  state_->encrypting = encrypting;
  std::memcpy(state_->key, key, 16);
  if (iv != nullptr) std::memcpy(state_->iv, iv, 16);
  else std::memset(state_->iv, 0, 16);
  state_->Key();
}

AesChain::~AesChain() {
  state_->cipher.reset();
  frame::SecureWipe(state_->key, sizeof state_->key);
  frame::SecureWipe(state_->iv, sizeof state_->iv);
  delete state_;
}

void AesChain::Process(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  if (blocks != 0) state_->cipher->ProcessData(out, in, blocks * 16);
}

void AesChain::Restart() { state_->Key(); }

}  // namespace zel::aes
