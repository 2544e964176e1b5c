// Result codes shared by every ZelEncrypt operation that reports through an int.
#pragma once

// The operation succeeded; the output buffer and every length out-parameter are valid.
inline constexpr int RESULT_OK = 0;
// A length, or the size of the key material, lies outside what the operation accepts.
inline constexpr int RESULT_INVALID_SIZE = -10000;
// A required pointer is null, or a length that must be non-zero is 0.
inline constexpr int RESULT_INVALID_PARAM = -10001;
// The input is not made of whole cipher blocks where the operation needs them, or the
// filler count handed to a decrypting operation exceeds the data it is taken from.
inline constexpr int RESULT_NOT_BLOCK_ALIGNED = -10014;
// The underlying cryptography library refused the work: invalid padding found on
// decryption, a padding scheme the mode rejects, a ciphertext of the wrong length, ...
inline constexpr int RESULT_CRYPTO_EXCEPTION = -99999;
