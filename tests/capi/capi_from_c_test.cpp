// Runs the C11 callers of capi_from_c.c: the header read as C gives the same result codes
// as ZelResult.h, and every family round-trips from C with its buffers released by
// zel_free alone.
#include <gtest/gtest.h>

#include <string>

#include "capi/CApiSupport.h"
#include "capi/capi_from_c.h"
#include "support/Families.h"

namespace zeltest {
namespace {

TEST(FromC, ResultCodesAreThoseOfCxx) {
  // The indexes below must follow the order in which zel_c_result_codes fills the array.
  int codes[ZEL_C_RESULT_CODES] = {};
  zel_c_result_codes(codes);
  EXPECT_EQ(RESULT_OK, codes[0]);
  EXPECT_EQ(RESULT_INVALID_SIZE, codes[1]);
  EXPECT_EQ(RESULT_INVALID_PARAM, codes[2]);
  EXPECT_EQ(RESULT_NOT_BLOCK_ALIGNED, codes[3]);
  EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, codes[4]);
}

TEST(FromC, VersionIsTheLibrarys) { EXPECT_STREQ(zel_version(), zel_c_version()); }

// The paddings that take any length in every mode, and no padding on whole blocks.
TEST(FromC, AesRoundTrips) {
  for (const AesMode& mode : kAesModes) {
    for (const AesPadding& padding : kAesPaddings) {
      // The C caller counts a refused encryption as failed step 1, so combinations that are
      // refused by design have to be skipped here.
      const bool streamRefused =
          !mode.blockMode && (padding.value == AES_PKCS_PADDING || padding.value == AES_ONE_AND_ZEROS_PADDING);
      if (streamRefused) continue;
      for (std::size_t n : {1u, 15u, 16u, 17u, 32u, 64u}) {
        // Without padding a block mode takes whole blocks only, so 1, 15 and 17 are left out; the
        // other modes still run them.
        if (padding.value == AES_NO_PADDING && mode.blockMode && n % 16 != 0) continue;
        SCOPED_TRACE(std::string(mode.label) + " " + padding.name + " " + std::to_string(n));
        // The value printed on failure is the number of the step that went wrong in the C
        // function.
        EXPECT_EQ(0, zel_c_aes_round_trip(mode.cMode, padding.value, n));
      }
    }
  }
}

TEST(FromC, DesRoundTrips) {
  // 7, 8 and 9 surround the 8-byte DES block, and 40 is the size of the C function's plain buffer.
  for (const DesVariant& variant : kDesVariants)
    for (std::size_t n : {1u, 7u, 8u, 9u, 40u}) {
      SCOPED_TRACE(std::string(variant.label) + " " + std::to_string(n));
      EXPECT_EQ(0, zel_c_des_round_trip(variant.cVariant, n));
    }
}

TEST(FromC, Aes128RoundTrips) {
  // 0 takes the null-pointer path, 31 leaves one zero byte to check, and 48 fills the C function's
  // buffer.
  for (std::size_t n : {0u, 1u, 16u, 31u, 48u}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(0, zel_c_aes128_round_trip(n));
  }
}

TEST(FromC, DigestsAndCrcInPieces) {
  // Pieces of 7 drift across the 64-byte block edges, while a piece of 300 feeds any of these
  // messages in a single update.
  for (std::size_t n : {0u, 1u, 55u, 64u, 65u, 300u})
    for (std::size_t piece : {1u, 7u, 64u, 300u}) {
      SCOPED_TRACE(std::to_string(n) + " in pieces of " + std::to_string(piece));
      EXPECT_EQ(0, zel_c_digests_in_pieces(n, piece));
    }
}

TEST(FromC, StreamsInPieces) {
  for (const AesMode& mode : kAesModes)
    for (int padding : {ZEL_AES_ZEROS_PADDING, ZEL_AES_DEFAULT_PADDING})
      for (std::size_t n : {1u, 16u, 33u, 64u})
        for (std::size_t piece : {1u, 17u, 64u}) {
          SCOPED_TRACE(std::string(mode.label) + " " + std::to_string(padding) + " " + std::to_string(n) + " in " +
                       std::to_string(piece));
          // DES runs under ZEL_DES2 alone here; DesRoundTrips covers every variant with the
          // one-shot calls.
          EXPECT_EQ(0, zel_c_streams_in_pieces(mode.cMode, padding, ZEL_DES2, n, piece));
        }
}

TEST(FromC, Base64RoundTrips) {
  // 1, 2 and 3 give each possible remainder of a three-byte group, 4 starts a second group, and
  // 100 is the buffer's limit.
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 100u}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(0, zel_c_base64_round_trip(n));
  }
}

TEST(FromC, RsaRoundTrips) {
  for (const RsaScheme& scheme : kRsaSchemes) {
    SCOPED_TRACE(scheme.label);
    // Each scheme generates a key pair of its own inside the C function.
    EXPECT_EQ(0, zel_c_rsa_round_trip(scheme.cScheme));
  }
}

}  // namespace
}  // namespace zeltest
