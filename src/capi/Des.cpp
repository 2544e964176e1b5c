// zel_des_*: CZelDES through the C interface, and the contexts over CZelDESStream.
#include <zelencrypt/CZelDES.h>
#include <zelencrypt/CZelDESStream.h>
#include <zelencrypt/ZelCInterface.h>

#include "capi/CApi.h"
#include "families/ZelFamilies.h"

struct zel_des_ctx : zel::capi::StreamOwner<CZelDESStream> {};

namespace {

static_assert(ZEL_DES == DES_SINGLE && ZEL_DES2 == DES_TWO_KEY && ZEL_DES3 == DES_THREE_KEY,
              "the C variant values are those of DESVariant");

using zel::families::DesVariant;
using zel::families::DesVariantOf;

// The caller's key, of which each operation reads the bytes its variant needs. A null key
// takes the classes' keyless overloads instead: the deployment's default key.
const char* Key(const unsigned char* key) { return reinterpret_cast<const char*>(key); }

int CreateStream(CipherDirection direction, int variant, const unsigned char* key, std::size_t fillerCount,
                 zel_des_ctx** ctx) {
  return zel::capi::Guarded([&] {
    const DesVariant* v = DesVariantOf(variant);
    if (ctx == nullptr || v == nullptr) return RESULT_INVALID_PARAM;
    if (zel::capi::ExceedsClassLength(fillerCount)) return RESULT_INVALID_SIZE;
    return zel::capi::AdoptCreated(ctx, [&](CZelDESStream** instance) {
      return key != nullptr
                 ? CZelDESStream::CreateInstance(direction, v->streamVariant, Key(key), fillerCount, instance)
                 : CZelDESStream::CreateInstance(direction, v->streamVariant, fillerCount, instance);
    });
  });
}

}  // namespace

int zel_des_encrypt(int variant, const unsigned char* key, const void* data, size_t length, unsigned char** output,
                    size_t* output_length, size_t* filler_count) {
  const DesVariant* v = DesVariantOf(variant);
  return zel::capi::EncryptCall(
      v == nullptr, data, length, output, output_length, filler_count,
      [&](const char* in, unsigned int n, char** out, unsigned int& outLength, unsigned int& filler) {
        return key != nullptr ? v->cipher(in, n, Key(key), out, outLength, filler)
                              : v->shortCipher(in, n, out, outLength, filler);
      });
}

int zel_des_decrypt(int variant, const unsigned char* key, const void* data, size_t length, size_t filler_count,
                    unsigned char** output, size_t* output_length) {
  const DesVariant* v = DesVariantOf(variant);
  return zel::capi::DecryptCall(
      v == nullptr, data, length, filler_count, output, output_length,
      [&](const char* in, unsigned int n, unsigned int filler, char** out, unsigned int& outLength) {
        return key != nullptr ? v->invCipher(in, n, filler, Key(key), out, outLength)
                              : v->shortInvCipher(in, n, filler, out, outLength);
      });
}

int zel_des_encrypt_create(int variant, const unsigned char* key, zel_des_ctx** ctx) {
  return CreateStream(CIPHER_ENCRYPT, variant, key, 0, ctx);
}

int zel_des_decrypt_create(int variant, const unsigned char* key, size_t filler_count, zel_des_ctx** ctx) {
  return CreateStream(CIPHER_DECRYPT, variant, key, filler_count, ctx);
}

int zel_des_update(zel_des_ctx* ctx, const void* data, size_t length, unsigned char* out, size_t out_capacity,
                   size_t* out_length) {
  return zel::capi::StreamUpdate(ctx, data, length, out, out_capacity, out_length);
}

int zel_des_final(zel_des_ctx* ctx, unsigned char* out, size_t out_capacity, size_t* out_length, size_t* filler_count) {
  return zel::capi::StreamFinal(ctx, out, out_capacity, out_length, filler_count);
}

void zel_des_free(zel_des_ctx* ctx) { delete ctx; }
