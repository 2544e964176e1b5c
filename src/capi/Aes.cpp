// zel_aes_*: CZelAES through the C interface, and the contexts over CZelAESStream.
#include <zelencrypt/CZelAES.h>
#include <zelencrypt/CZelAESStream.h>
#include <zelencrypt/ZelCInterface.h>

#include "capi/CApi.h"
#include "families/ZelFamilies.h"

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

using zel::families::AesMode;
using zel::families::AesModeOf;
using zel::families::AesPadding;
using zel::families::AesPaddingOf;

// The entries of the family table for the C values; the class maps every int onto a
// padding, but the C interface takes the five named ones only.
struct Settings {
  const AesMode* mode;
  const AesPadding* padding;  // null: a value the C interface does not name
  [[nodiscard]] bool Unknown() const noexcept { return mode == nullptr || padding == nullptr; }
};

Settings SettingsOf(int mode, int padding) noexcept { return {AesModeOf(mode), AesPaddingOf(padding)}; }

// The caller's 16 key bytes. A null key takes the classes' keyless overloads instead: the
// deployment's default key, under any padding.
const char* Key(const unsigned char* key16) { return reinterpret_cast<const char*>(key16); }

int CreateStream(CipherDirection direction, int mode, int padding, const unsigned char* key16, std::size_t fillerCount,
                 zel_aes_ctx** ctx) {
  return zel::capi::Guarded([&] {
    const Settings s = SettingsOf(mode, padding);
    if (ctx == nullptr || s.Unknown()) return RESULT_INVALID_PARAM;
    if (zel::capi::ExceedsClassLength(fillerCount)) return RESULT_INVALID_SIZE;
    return zel::capi::AdoptCreated(ctx, [&](CZelAESStream** instance) {
      const AESMode m = s.mode->streamMode;
      const AESBlockPadding p = s.padding->value;
      return key16 != nullptr ? CZelAESStream::CreateInstance(direction, m, p, Key(key16), fillerCount, instance)
                              : CZelAESStream::CreateInstance(direction, m, p, fillerCount, instance);
    });
  });
}

}  // namespace

int zel_aes_encrypt(int mode, int padding, const unsigned char* key16, const void* data, size_t length,
                    unsigned char** output, size_t* output_length, size_t* filler_count) {
  const Settings s = SettingsOf(mode, padding);
  return zel::capi::EncryptCall(
      s.Unknown(), data, length, output, output_length, filler_count,
      [&](const char* in, unsigned int n, char** out, unsigned int& outLength, unsigned int& filler) {
        const AESBlockPadding p = s.padding->value;
        return key16 != nullptr ? s.mode->cipher(in, n, p, Key(key16), out, outLength, filler)
                                : s.mode->keylessCipher(in, n, p, out, outLength, filler);
      });
}

int zel_aes_decrypt(int mode, int padding, const unsigned char* key16, const void* data, size_t length,
                    size_t filler_count, unsigned char** output, size_t* output_length) {
  const Settings s = SettingsOf(mode, padding);
  return zel::capi::DecryptCall(
      s.Unknown(), data, length, filler_count, output, output_length,
      [&](const char* in, unsigned int n, unsigned int filler, char** out, unsigned int& outLength) {
        const AESBlockPadding p = s.padding->value;
        return key16 != nullptr ? s.mode->invCipher(in, n, filler, p, Key(key16), out, outLength)
                                : s.mode->keylessInvCipher(in, n, filler, p, out, outLength);
      });
}

int zel_aes_decrypt_exact(int mode, int padding, const unsigned char* key16, const void* data, size_t length,
                          unsigned char** output, size_t* output_length) {
  const Settings s = SettingsOf(mode, padding);
  const bool refused = s.Unknown() || !zel::families::RecordsLength(*s.mode, *s.padding);
  return zel::capi::ExactCall(refused, data, length, output, output_length,
                              [&](const char* in, unsigned int n, char** out, unsigned int& outLength) {
                                const AESBlockPadding p = s.padding->value;
                                return key16 != nullptr ? s.mode->invCipherExact(in, n, p, Key(key16), out, outLength)
                                                        : s.mode->keylessInvCipherExact(in, n, p, out, outLength);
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
