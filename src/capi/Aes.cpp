// zel_aes_*: CZelAES through the C interface, and the contexts over CZelAESStream.
#include <zelencrypt/CZelAES.h>
#include <zelencrypt/CZelAESStream.h>
#include <zelencrypt/ZelCInterface.h>

#include "capi/CApi.h"
#include "frame/DeploymentSettings.h"

struct zel_aes_ctx : zel::capi::StreamOwner<CZelAESStream> {};

namespace {

static_assert(ZEL_AES_ECB == AES_MODE_ECB && ZEL_AES_CBC == AES_MODE_CBC && ZEL_AES_CFB == AES_MODE_CFB &&
                  ZEL_AES_OFB == AES_MODE_OFB,
              "the C mode values are those of AESMode");
static_assert(ZEL_AES_NO_PADDING == AES_NO_PADDING && ZEL_AES_ZEROS_PADDING == AES_ZEROS_PADDING &&
                  ZEL_AES_PKCS_PADDING == AES_PKCS_PADDING &&
                  ZEL_AES_ONE_AND_ZEROS_PADDING == AES_ONE_AND_ZEROS_PADDING &&
                  ZEL_AES_DEFAULT_PADDING == AES_DEFAULT_PADDING,
              "the C padding values are those of AESBlockPadding");

using CipherOp = int (*)(const char*, unsigned int, AESBlockPadding, const char*, char**, unsigned int&, unsigned int&);
using InvCipherOp = int (*)(const char*, unsigned int, unsigned int, AESBlockPadding, const char*, char**,
                            unsigned int&);
using ExactOp = int (*)(const char*, unsigned int, AESBlockPadding, const char*, char**, unsigned int&);

struct Mode {
  CipherOp cipher;
  InvCipherOp invCipher;
  ExactOp invCipherExact;  // null for the stream modes, whose output records no length
};

// Indexed by ZEL_AES_ECB, ZEL_AES_CBC, ZEL_AES_CFB, ZEL_AES_OFB.
const Mode kModes[] = {
    {&CZelAES::AesECBCipher, &CZelAES::AesECBInvCipher, &CZelAES::AesECBInvCipherExact},
    {&CZelAES::AesCBCCipher, &CZelAES::AesCBCInvCipher, &CZelAES::AesCBCInvCipherExact},
    {&CZelAES::AesCFBCipher, &CZelAES::AesCFBInvCipher, nullptr},
    {&CZelAES::AesOFBCipher, &CZelAES::AesOFBInvCipher, nullptr},
};

// Null for a value outside the table.
const Mode* ModeOf(int mode) { return mode >= ZEL_AES_ECB && mode <= ZEL_AES_OFB ? &kModes[mode] : nullptr; }

// The class maps every int onto a padding; the C interface takes the five named ones only.
bool KnownPadding(int padding) { return padding >= ZEL_AES_NO_PADDING && padding <= ZEL_AES_DEFAULT_PADDING; }

// The paddings whose last block tells the plaintext's length.
bool RecordsLength(int padding) {
  return padding == ZEL_AES_PKCS_PADDING || padding == ZEL_AES_ONE_AND_ZEROS_PADDING ||
         padding == ZEL_AES_DEFAULT_PADDING;
}

const char* KeyOrDefault(const unsigned char* key16) {
  return key16 != nullptr ? reinterpret_cast<const char*>(key16) : zel::settings::DefaultAesKey();
}

int CreateStream(CipherDirection direction, int mode, int padding, const unsigned char* key16, std::size_t fillerCount,
                 zel_aes_ctx** ctx) {
  return zel::capi::Guarded([&] {
    if (ctx == nullptr || ModeOf(mode) == nullptr || !KnownPadding(padding)) return RESULT_INVALID_PARAM;
    if (zel::capi::ExceedsClassLength(fillerCount)) return RESULT_INVALID_SIZE;
    return zel::capi::AdoptCreated(ctx, [&](CZelAESStream** instance) {
      return CZelAESStream::CreateInstance(direction, static_cast<AESMode>(mode), static_cast<AESBlockPadding>(padding),
                                           KeyOrDefault(key16), fillerCount, instance);
    });
  });
}

}  // namespace

int zel_aes_encrypt(int mode, int padding, const unsigned char* key16, const void* data, size_t length,
                    unsigned char** output, size_t* output_length, size_t* filler_count) {
  const Mode* m = ModeOf(mode);
  const auto p = static_cast<AESBlockPadding>(padding);
  return zel::capi::EncryptCall(
      m == nullptr || !KnownPadding(padding), data, length, output, output_length, filler_count,
      [&](const char* in, unsigned int n, char** out, unsigned int& outLength, unsigned int& filler) {
        return m->cipher(in, n, p, KeyOrDefault(key16), out, outLength, filler);
      });
}

int zel_aes_decrypt(int mode, int padding, const unsigned char* key16, const void* data, size_t length,
                    size_t filler_count, unsigned char** output, size_t* output_length) {
  const Mode* m = ModeOf(mode);
  const auto p = static_cast<AESBlockPadding>(padding);
  return zel::capi::DecryptCall(
      m == nullptr || !KnownPadding(padding), data, length, filler_count, output, output_length,
      [&](const char* in, unsigned int n, unsigned int filler, char** out, unsigned int& outLength) {
        return m->invCipher(in, n, filler, p, KeyOrDefault(key16), out, outLength);
      });
}

int zel_aes_decrypt_exact(int mode, int padding, const unsigned char* key16, const void* data, size_t length,
                          unsigned char** output, size_t* output_length) {
  const Mode* m = ModeOf(mode);
  const auto p = static_cast<AESBlockPadding>(padding);
  const bool refused = m == nullptr || m->invCipherExact == nullptr || !RecordsLength(padding);
  return zel::capi::ExactCall(refused, data, length, output, output_length,
                              [&](const char* in, unsigned int n, char** out, unsigned int& outLength) {
                                return m->invCipherExact(in, n, p, KeyOrDefault(key16), out, outLength);
                              });
}

int zel_aes_encrypt_create(int mode, int padding, const unsigned char* key16, zel_aes_ctx** ctx) {
  return CreateStream(CIPHER_ENCRYPT, mode, padding, key16, 0, ctx);
}

int zel_aes_decrypt_create(int mode, int padding, const unsigned char* key16, size_t filler_count, zel_aes_ctx** ctx) {
  return CreateStream(CIPHER_DECRYPT, mode, padding, key16, filler_count, ctx);
}

int zel_aes_update(zel_aes_ctx* ctx, const void* data, size_t length, unsigned char* out, size_t out_capacity,
                   size_t* out_length) {
  return zel::capi::StreamUpdate(ctx, data, length, out, out_capacity, out_length);
}

int zel_aes_final(zel_aes_ctx* ctx, unsigned char* out, size_t out_capacity, size_t* out_length, size_t* filler_count) {
  return zel::capi::StreamFinal(ctx, out, out_capacity, out_length, filler_count);
}

void zel_aes_free(zel_aes_ctx* ctx) { delete ctx; }
