#include "cipher/AesPadding.h"

namespace zel::aes {

CryptoPP::BlockPaddingSchemeDef::BlockPaddingScheme ToScheme(AESBlockPadding padding) noexcept {
  using Scheme = CryptoPP::BlockPaddingSchemeDef;
  switch (padding) {
    case AES_NO_PADDING:
      return Scheme::NO_PADDING;
    case AES_ZEROS_PADDING:
      return Scheme::ZEROS_PADDING;
    case AES_PKCS_PADDING:
      return Scheme::PKCS_PADDING;
    case AES_ONE_AND_ZEROS_PADDING:
      return Scheme::ONE_AND_ZEROS_PADDING;
    case AES_DEFAULT_PADDING:
    default:
      return Scheme::DEFAULT_PADDING;
  }
}

}  // namespace zel::aes
