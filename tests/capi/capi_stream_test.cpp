// The zel_aes_* and zel_des_* stream contexts: the one-shot C functions' bytes, filler counts
// and result codes for every cut, the C++ streams' behaviour, and nothing written on refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "capi/CApiSupport.h"
#include "cipher/CipherStreamSupport.h"

namespace zeltest {
namespace {

// Runs the C stream contexts through the Drive loop that the C++ streams use and compares each
// Outcome with that of the one-shot C calls. AesContext and DesContext give a raw context the
// Update and Final members Drive expects; CAesStream and CDesStream create a context, drive it and
// free it, while FromC brings one-shot results into the same form. One comparison thus covers
// result code, bytes and filler count. The last two tests call the C functions directly, with
// sentinel values that show whether a refused call wrote anything.
const unsigned char* U(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

// The C contexts in the shape Drive feeds.
struct AesContext {
  // Not owned: the struct has no destructor, so the code that created the context frees it once
  // Drive has returned.
  zel_aes_ctx* ctx;
  int Update(const char* d, std::size_t n, char* out, std::size_t cap, std::size_t& w) {
    return zel_aes_update(ctx, d, n, reinterpret_cast<unsigned char*>(out), cap, &w);
  }
  // Drive always supplies a filler variable, so the null filler pointer that zel_aes_final accepts
  // is tried only in StepRefusalsWriteNothing.
  int Final(char* out, std::size_t cap, std::size_t& w, std::size_t& f) {
    return zel_aes_final(ctx, reinterpret_cast<unsigned char*>(out), cap, &w, &f);
  }
};
struct DesContext {
  zel_des_ctx* ctx;
  int Update(const char* d, std::size_t n, char* out, std::size_t cap, std::size_t& w) {
    return zel_des_update(ctx, d, n, reinterpret_cast<unsigned char*>(out), cap, &w);
  }
  int Final(char* out, std::size_t cap, std::size_t& w, std::size_t& f) {
    return zel_des_final(ctx, reinterpret_cast<unsigned char*>(out), cap, &w, &f);
  }
};

// Takes ownership of `out`, so a caller must not use or free it afterwards. The length and filler
// count are ignored when r is a refusal.
Outcome FromC(int r, unsigned char* out, std::size_t length, std::size_t filler) {
  // Owned before r is looked at, so both returns free the buffer, the second one after ToHex has
  // read it. A null pointer never reaches the deleter.
  const std::unique_ptr<unsigned char, void (*)(void*)> owner(out, zel_free);
  if (r != RESULT_OK) return Refused(r);
  return {RESULT_OK, ToHex(reinterpret_cast<const char*>(out), length), filler};
}

Outcome CEncrypt(int mode, int padding, const unsigned char* key, const Bytes& m) {
  unsigned char* out = nullptr;
  std::size_t length = 0, filler = 0;
  const int r = zel_aes_encrypt(mode, padding, key, DataOf(m), m.size(), &out, &length, &filler);
  return FromC(r, out, length, filler);
}

// Builds the outcome a decrypting stream must give. Where the padding records the length, the
// filler count is worked out from the sizes; otherwise the caller's count is passed on and
// reported back.
Outcome CDecrypt(const AesMode& m, int padding, const unsigned char* key, const Bytes& c, std::size_t filler) {
  unsigned char* out = nullptr;
  std::size_t length = 0;
  if (ExactDecryption(m, padding)) {
    const int r = zel_aes_decrypt_exact(m.cMode, padding, key, DataOf(c), c.size(), &out, &length);
    // A 17-byte message under CBC with PKCS padding makes 32 bytes of ciphertext, so the length
    // comes back as 17 and the filler count is 32 - 17 = 15.
    const Outcome o = FromC(r, out, length, c.size() - length);
    // The exact call takes no filler count, so the stream's check of one is reproduced here: 0
    // makes no claim, and any other value must equal the count just found.
    if (o.result == RESULT_OK && filler != 0 && filler != o.filler) return Refused(RESULT_NOT_BLOCK_ALIGNED);
    return o;
  }
  const int r = zel_aes_decrypt(m.cMode, padding, key, DataOf(c), c.size(), filler, &out, &length);
  return FromC(r, out, length, filler);
}

// `filler` matters only when decrypting. A refused creation returns before any data is fed, with
// no context to free.
Outcome CAesStream(bool encrypt, int mode, int padding, const unsigned char* key, std::size_t filler, const Split& cut,
                   const Bytes& message) {
  AesContext c{nullptr};
  const int r = encrypt ? zel_aes_encrypt_create(mode, padding, key, &c.ctx)
                        : zel_aes_decrypt_create(mode, padding, key, filler, &c.ctx);
  if (r != RESULT_OK) return Refused(r);
  // Drive stops updating after a refusal but still returns, so the free below is reached on that
  // path too. The Outcome holds its own copy of the bytes.
  const Outcome o = Drive(c, cut, message);
  zel_aes_free(c.ctx);
  return o;
}

Outcome CDesStream(bool encrypt, int variant, const unsigned char* key, std::size_t filler, const Split& cut,
                   const Bytes& message) {
  DesContext c{nullptr};
  const int r =
      encrypt ? zel_des_encrypt_create(variant, key, &c.ctx) : zel_des_decrypt_create(variant, key, filler, &c.ctx);
  if (r != RESULT_OK) return Refused(r);
  // DES blocks have 8 bytes, so the room is tighter than Drive's AES defaults: a 13-byte piece
  // gets 13 + 7 = 20 bytes, and Final gets 15.
  const Outcome o = Drive(c, cut, message, 7, 15);
  zel_des_free(c.ctx);
  return o;
}

// Against the one-shot C functions, and the C++ stream wherever the C interface does not
// refuse the empty input.
TEST(CApiStream, AesIsTheOneShot) {
  const Bytes key = Pattern(16, 41);
  for (const AesMode& m : kAesModes) {
    for (const AesPadding& p : kAesPaddings) {
      for (const unsigned char* k : {U(key.data()), static_cast<const unsigned char*>(nullptr)}) {
        // The C side gets a null key while the C++ side gets the default key explicitly, so the
        // comparison also proves which key null stands for.
        const char* cxxKey = k != nullptr ? key.data() : DefaultAesKey();
        for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 33u, 48u}) {
          SCOPED_TRACE(testing::Message() << m.label << " " << p.name << " " << n << (k ? "" : " default key"));
          const Bytes message = Pattern(n, 5);
          const Outcome enc = CEncrypt(m.cMode, p.value, k, message);
          // Creation sees the mode and padding but no message, so these pairs are refused with one
          // fixed code at every length, and the one-shot outcome is not the expected value for
          // them.
          const bool refusedAtCreation =
              !m.blockMode && (p.value == AES_PKCS_PADDING || p.value == AES_ONE_AND_ZEROS_PADDING);
          // Picked by position: 1 is SingleBytes and 8 is Random, so reordering CipherCuts changes
          // what is tested here.
          for (const Split* cut : {&CipherCuts()[1], &CipherCuts()[8]}) {
            const Outcome stream = CAesStream(true, m.cMode, p.value, k, 0, *cut, message);
            EXPECT_EQ(refusedAtCreation ? Refused(RESULT_CRYPTO_EXCEPTION) : enc, stream);
            EXPECT_EQ(AesStream(CIPHER_ENCRYPT, m, p.value, cxxKey, 0, *cut, message), stream);
            if (enc.result != RESULT_OK) continue;
            const Bytes cipher = FromOutcome(enc);
            // Decrypts once with the count that encryption reported and once with 0, which under
            // exact decryption must give the same outcome.
            for (std::size_t f : {enc.filler, std::size_t{0}}) {
              const Outcome dec = CAesStream(false, m.cMode, p.value, k, f, *cut, cipher);
              EXPECT_EQ(CDecrypt(m, p.value, k, cipher, f), dec) << f;
              EXPECT_EQ(AesStream(CIPHER_DECRYPT, m, p.value, cxxKey, f, *cut, cipher), dec) << f;
            }
          }
          // An empty ciphertext: refused as the one-shot functions refuse it.
          if (!refusedAtCreation) {
            EXPECT_EQ(Refused(RESULT_INVALID_PARAM), CAesStream(false, m.cMode, p.value, k, 0, CipherCuts()[0], {}));
          }
        }
      }
    }
  }
}

TEST(CApiStream, DesIsTheOneShot) {
  for (const DesVariant& v : kDesVariants) {
    const Bytes key = Pattern(v.keyLength, 42);
    for (const unsigned char* k : {U(key.data()), static_cast<const unsigned char*>(nullptr)}) {
      for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 31u}) {
        SCOPED_TRACE(testing::Message() << v.label << " " << n << (k ? "" : " default key"));
        const Bytes message = Pattern(n, 6);
        unsigned char* out = nullptr;
        std::size_t length = 0, filler = 0;
        const int encrypted = zel_des_encrypt(v.cVariant, k, DataOf(message), n, &out, &length, &filler);
        const Outcome enc = FromC(encrypted, out, length, filler);
        const Outcome stream = CDesStream(true, v.cVariant, k, 0, CipherCuts()[8], message);
        EXPECT_EQ(enc, stream);
        // Besides the reported count, 3 fits within a block, 9 exceeds one, and 40 exceeds even
        // the longest ciphertext, the 32 bytes made from 31. The one-shot call decides what each
        // must give.
        for (std::size_t f : {enc.filler, std::size_t{3}, std::size_t{9}, std::size_t{40}}) {
          // A refused encryption is not skipped: its empty hex becomes an empty ciphertext, and
          // both decryptions must treat that alike.
          const Bytes cipher = FromOutcome(enc);
          // FromC has already freed the previous buffer. Without this reset, a refused call that
          // writes nothing would leave the old pointer to be freed a second time.
          out = nullptr;
          const int decrypted = zel_des_decrypt(v.cVariant, k, DataOf(cipher), cipher.size(), f, &out, &length);
          const Outcome dec = FromC(decrypted, out, length, f);
          EXPECT_EQ(dec, CDesStream(false, v.cVariant, k, f, CipherCuts()[8], cipher)) << f;
        }
      }
    }
  }
}

TEST(CApiStream, CreationRefusals) {
  const Bytes key = Pattern(24);
  // Marker addresses that are compared but never dereferenced. Being non-null, they also reveal a
  // refusal that stores null.
  zel_aes_ctx* const aesBefore = reinterpret_cast<zel_aes_ctx*>(0x10);
  zel_des_ctx* const desBefore = reinterpret_cast<zel_des_ctx*>(0x10);
  struct Case {
    bool encrypt;
    int mode, padding;
    std::size_t filler;
    int expected;
  };
  // Filler 17 is one more than an AES block and fails as misaligned, while kFourGiB fails as a
  // size under the same padding, so the size check has to win over the alignment check.
  const Case cases[] = {
      {true, -1, ZEL_AES_PKCS_PADDING, 0, RESULT_INVALID_PARAM},
      {true, 4, ZEL_AES_PKCS_PADDING, 0, RESULT_INVALID_PARAM},
      {true, ZEL_AES_CBC, 5, 0, RESULT_INVALID_PARAM},  // the C interface knows five paddings only
      {false, ZEL_AES_CBC, -1, 0, RESULT_INVALID_PARAM},
      {false, ZEL_AES_CBC, ZEL_AES_PKCS_PADDING, 17, RESULT_NOT_BLOCK_ALIGNED},
      {false, ZEL_AES_CBC, ZEL_AES_PKCS_PADDING, kFourGiB, RESULT_INVALID_SIZE},
      {false, ZEL_AES_CBC, ZEL_AES_NO_PADDING, kFourGiB, RESULT_INVALID_SIZE},
      {true, ZEL_AES_CFB, ZEL_AES_PKCS_PADDING, 0, RESULT_CRYPTO_EXCEPTION},
      {false, ZEL_AES_OFB, ZEL_AES_ONE_AND_ZEROS_PADDING, 0, RESULT_CRYPTO_EXCEPTION},
  };
  for (const Case& c : cases) {
    // Set again for each case, so a pointer overwritten in one cannot affect the next.
    zel_aes_ctx* ctx = aesBefore;
    EXPECT_EQ(c.expected, c.encrypt ? zel_aes_encrypt_create(c.mode, c.padding, U(key.data()), &ctx)
                                    : zel_aes_decrypt_create(c.mode, c.padding, U(key.data()), c.filler, &ctx));
    EXPECT_EQ(aesBefore, ctx);
  }
  // Mode, padding and null key are all acceptable, which leaves the missing context address as the
  // only reason to refuse.
  EXPECT_EQ(RESULT_INVALID_PARAM, zel_aes_encrypt_create(ZEL_AES_ECB, ZEL_AES_NO_PADDING, nullptr, nullptr));
  EXPECT_EQ(RESULT_INVALID_PARAM, zel_aes_decrypt_create(ZEL_AES_ECB, ZEL_AES_NO_PADDING, nullptr, 0, nullptr));
  zel_des_ctx* des = desBefore;
  EXPECT_EQ(RESULT_INVALID_PARAM, zel_des_encrypt_create(0, U(key.data()), &des));
  EXPECT_EQ(RESULT_INVALID_PARAM, zel_des_decrypt_create(4, U(key.data()), 0, &des));
  EXPECT_EQ(RESULT_INVALID_SIZE, zel_des_decrypt_create(ZEL_DES, U(key.data()), kFourGiB, &des));
  EXPECT_EQ(RESULT_INVALID_PARAM, zel_des_encrypt_create(ZEL_DES, nullptr, nullptr));
  EXPECT_EQ(desBefore, des);
  zel_aes_free(nullptr);
  zel_des_free(nullptr);
}

// Refusals leave every out-parameter as it was and consume nothing.
TEST(CApiStream, StepRefusalsWriteNothing) {
  zel_aes_ctx* aes = nullptr;
  ASSERT_EQ(RESULT_OK, zel_aes_encrypt_create(ZEL_AES_CBC, ZEL_AES_PKCS_PADDING, nullptr, &aes));
  // 20 bytes are one whole block and 4 more; PKCS padding adds 12, so the full ciphertext has 32
  // bytes.
  const Bytes message = Pattern(20, 9);
  unsigned char out[64];
  std::memset(out, 's', sizeof out);
  std::size_t length = CSlots<unsigned char>::kUntouched, filler = CSlots<unsigned char>::kUntouched;
  // Each call spoils one argument of an otherwise valid update, so each refusal has a single
  // cause.
  EXPECT_EQ(RESULT_INVALID_PARAM, zel_aes_update(nullptr, message.data(), 20, out, 64, &length));
  EXPECT_EQ(RESULT_INVALID_PARAM, zel_aes_update(aes, message.data(), 20, out, 64, nullptr));
  EXPECT_EQ(RESULT_INVALID_PARAM, zel_aes_update(aes, nullptr, 20, out, 64, &length));
  EXPECT_EQ(RESULT_INVALID_PARAM, zel_aes_update(aes, message.data(), 20, nullptr, 64, &length));
  // The 20 bytes complete one block, which needs 16 bytes of room; 15 is one too few.
  EXPECT_EQ(RESULT_INVALID_SIZE, zel_aes_update(aes, message.data(), 20, out, 15, &length));
  EXPECT_EQ(CSlots<unsigned char>::kUntouched, length);
  EXPECT_EQ('s', out[0]);
  // The same input now passes with exactly enough room. Had a refused call kept any bytes, the
  // comparison with the one-shot ciphertext below would fail.
  ASSERT_EQ(RESULT_OK, zel_aes_update(aes, message.data(), 20, out, 16, &length));
  ASSERT_EQ(16u, length);
  length = CSlots<unsigned char>::kUntouched;
  EXPECT_EQ(RESULT_INVALID_PARAM, zel_aes_final(nullptr, out + 16, 16, &length, &filler));
  EXPECT_EQ(RESULT_INVALID_PARAM, zel_aes_final(aes, out + 16, 16, nullptr, &filler));
  EXPECT_EQ(RESULT_INVALID_PARAM, zel_aes_final(aes, nullptr, 16, &length, &filler));
  // The 4 bytes held back and their 12 bytes of padding make one last block, so 15 bytes of room
  // must be refused and the held bytes kept for the next try.
  EXPECT_EQ(RESULT_INVALID_SIZE, zel_aes_final(aes, out + 16, 15, &length, &filler));
  EXPECT_EQ(CSlots<unsigned char>::kUntouched, length);
  EXPECT_EQ(CSlots<unsigned char>::kUntouched, filler);
  EXPECT_EQ('s', out[16]);
  ASSERT_EQ(RESULT_OK, zel_aes_final(aes, out + 16, 16, &length, nullptr));  // the filler count may be null
  EXPECT_EQ(CEncrypt(ZEL_AES_CBC, ZEL_AES_PKCS_PADDING, nullptr, message).hex,
            ToHex(reinterpret_cast<const char*>(out), 32));
  // The context starts again: an empty message is refused, then the next one is whole.
  EXPECT_EQ(RESULT_INVALID_PARAM, zel_aes_final(aes, out, 32, &length, &filler));
  zel_aes_free(aes);

  zel_des_ctx* des = nullptr;
  ASSERT_EQ(RESULT_OK, zel_des_decrypt_create(ZEL_DES3, nullptr, 2, &des));
  length = CSlots<unsigned char>::kUntouched;
  // 20 bytes contain two whole DES blocks, 16 bytes, so room for 15 is refused.
  EXPECT_EQ(RESULT_INVALID_SIZE, zel_des_update(des, message.data(), 20, out, 15, &length));
  EXPECT_EQ(RESULT_INVALID_PARAM, zel_des_final(des, out, 32, &length, &filler));  // empty: nothing taken
  EXPECT_EQ(CSlots<unsigned char>::kUntouched, length);
  zel_des_free(des);
}

}  // namespace
}  // namespace zeltest
