// zel_md5*, zel_sha1*, zel_crc16*: the digests and the CRC through the C interface. The
// one-shot digests run the library's own code over any size_t length; the contexts hold
// a CZelHashStream.
#include <zelencrypt/CZelCRC.h>
#include <zelencrypt/CZelHashStream.h>
#include <zelencrypt/ZelCInterface.h>

#include "capi/CApi.h"
#include "digest/Md5.h"
#include "digest/Sha1.h"

// Two types over the same owner, so that a C caller cannot hand an MD5 context to a SHA-1
// function.
struct zel_md5_ctx : zel::capi::Owner<CZelHashStream> {};
struct zel_sha1_ctx : zel::capi::Owner<CZelHashStream> {};

namespace {

using zel::capi::AnyNull;

template <typename Hash>
int OneShot(Hash hash, const void* data, std::size_t length, unsigned char* digest) {
  if (digest == nullptr || (data == nullptr && length != 0)) return RESULT_INVALID_PARAM;
  hash(static_cast<const unsigned char*>(data), length, digest);
  return RESULT_OK;
}

template <typename Context>
int Create(HashAlgorithm algorithm, Context** ctx) {
  return zel::capi::Guarded([&] {
    if (ctx == nullptr) return RESULT_INVALID_PARAM;
    return zel::capi::Adopt(ctx, [&] { return CZelHashStream::CreateInstance(algorithm); });
  });
}

template <typename Context>
int Update(Context* ctx, const void* data, std::size_t length) {
  if (ctx == nullptr || (data == nullptr && length != 0)) return RESULT_INVALID_PARAM;
  ctx->instance->Update(zel::capi::Chars(data), length);
  return RESULT_OK;
}

template <typename Context>
int Final(Context* ctx, unsigned char* digest) {
  if (AnyNull(ctx, digest)) return RESULT_INVALID_PARAM;
  ctx->instance->Final(digest);
  return RESULT_OK;
}

template <typename Context>
int Copy(const Context* ctx, Context** copy) {
  return zel::capi::Guarded([&] {
    if (AnyNull(ctx, copy)) return RESULT_INVALID_PARAM;
    return zel::capi::Adopt(copy, [&] { return ctx->instance->Clone(); });
  });
}

}  // namespace

int zel_md5(const void* data, size_t length, unsigned char digest[16]) {
  return OneShot([](auto... a) { zel::digest::Md5(a...); }, data, length, digest);
}

int zel_sha1(const void* data, size_t length, unsigned char digest[20]) {
  return OneShot([](auto... a) { zel::digest::Sha1(a...); }, data, length, digest);
}

// A null range counts as no bytes, so the CRC carries over unchanged.
unsigned short zel_crc16_update(unsigned short crc, const void* data, size_t length) {
  if (data == nullptr) return crc;
  return CZelCRC::UpdateCRC16(crc, zel::capi::Chars(data), length);
}

unsigned short zel_crc16(const void* data, size_t length) { return zel_crc16_update(0, data, length); }

int zel_md5_create(zel_md5_ctx** ctx) { return Create(HASH_MD5, ctx); }
int zel_md5_update(zel_md5_ctx* ctx, const void* data, size_t length) { return Update(ctx, data, length); }
int zel_md5_final(zel_md5_ctx* ctx, unsigned char digest[16]) { return Final(ctx, digest); }
int zel_md5_copy(const zel_md5_ctx* ctx, zel_md5_ctx** copy) { return Copy(ctx, copy); }
void zel_md5_free(zel_md5_ctx* ctx) { delete ctx; }

int zel_sha1_create(zel_sha1_ctx** ctx) { return Create(HASH_SHA1, ctx); }
int zel_sha1_update(zel_sha1_ctx* ctx, const void* data, size_t length) { return Update(ctx, data, length); }
int zel_sha1_final(zel_sha1_ctx* ctx, unsigned char digest[20]) { return Final(ctx, digest); }
int zel_sha1_copy(const zel_sha1_ctx* ctx, zel_sha1_ctx** copy) { return Copy(ctx, copy); }
void zel_sha1_free(zel_sha1_ctx* ctx) { delete ctx; }
