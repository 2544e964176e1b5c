#pragma once

#include <cryptopp/filters.h>

#include <zelencrypt/CZelAES.h>

namespace zel::aes {

// Maps the public padding value onto Crypto++'s scheme by name: Crypto++ numbers its schemes
// differently (its 4 is W3C_PADDING), so the integer is never passed through. Every value
// outside 0..4 selects DEFAULT_PADDING.
[[nodiscard]] CryptoPP::BlockPaddingSchemeDef::BlockPaddingScheme ToScheme(AESBlockPadding padding) noexcept;

}  // namespace zel::aes
