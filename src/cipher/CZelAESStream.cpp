#include <zelencrypt/CZelAESStream.h>

#include <memory>

#include "cipher/AesStream.h"
#include "frame/CallFrame.h"
#include "frame/DeploymentSettings.h"

struct CZelAESStream::State {
  zel::aes::AesStream stream;
};

namespace {

bool KnownMode(AESMode mode) { return mode >= AES_MODE_ECB && mode <= AES_MODE_OFB; }
bool KnownDirection(CipherDirection direction) { return direction == CIPHER_ENCRYPT || direction == CIPHER_DECRYPT; }

zel::aes::Mode ModeOf(AESMode mode) {
  switch (mode) {
    case AES_MODE_ECB:
      return zel::aes::Mode::kECB;
    case AES_MODE_CBC:
      return zel::aes::Mode::kCBC;
    case AES_MODE_CFB:
      return zel::aes::Mode::kCFB;
    case AES_MODE_OFB:
    default:
      return zel::aes::Mode::kOFB;
  }
}

}  // namespace

CZelAESStream::CZelAESStream() : state_(nullptr) {}

CZelAESStream::~CZelAESStream() { delete state_; }

int CZelAESStream::CreateInstance(CipherDirection direction, AESMode mode, AESBlockPadding padding, const char* key,
                                  std::size_t fillerCount, CZelAESStream** instance) {
  if (zel::frame::AnyNull(key, instance) || !KnownMode(mode) || !KnownDirection(direction)) return RESULT_INVALID_PARAM;
  const bool encrypting = direction == CIPHER_ENCRYPT;
  if (const int result = zel::aes::AesStream::Check(encrypting, ModeOf(mode), padding, fillerCount);
      result != RESULT_OK)
    return result;
  // The state first: it goes again if the instance cannot be made.
  auto state =
      std::unique_ptr<State>(new State{{encrypting, ModeOf(mode), padding, key, zel::settings::AesIv(), fillerCount}});
  auto* made = new CZelAESStream;
  made->state_ = state.release();
  *instance = made;
  return RESULT_OK;
}

int CZelAESStream::CreateInstance(CipherDirection direction, AESMode mode, AESBlockPadding padding,
                                  std::size_t fillerCount, CZelAESStream** instance) {
  return CreateInstance(direction, mode, padding, zel::settings::DefaultAesKey(), fillerCount, instance);
}

void CZelAESStream::FreeInstance(CZelAESStream** instance) {
  if (instance == nullptr || *instance == nullptr) return;
  delete *instance;
  *instance = nullptr;
}

int CZelAESStream::Update(const char* data, std::size_t length, char* output, std::size_t outputCapacity,
                          std::size_t& outputLength) {
  return state_->stream.Update(data, length, output, outputCapacity, outputLength);
}

int CZelAESStream::Final(char* output, std::size_t outputCapacity, std::size_t& outputLength,
                         std::size_t& fillerCount) {
  return state_->stream.Final(output, outputCapacity, outputLength, fillerCount);
}
