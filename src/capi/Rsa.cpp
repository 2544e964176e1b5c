// zel_rsa_*: CZelRSA through the C interface; a zel_rsa owns one instance.
#include <zelencrypt/CZelRSA.h>
#include <zelencrypt/ZelCInterface.h>

#include <cstring>
#include <memory>
#include <string>

#include "capi/CApi.h"
#include "families/ZelFamilies.h"
#include "frame/SecureWipe.h"

// The handle a C caller holds; the functions below reach the CZelRSA through its `instance`
// member.
struct zel_rsa : zel::capi::Owner<CZelRSA> {};

namespace {

using zel::families::RsaScheme;
using zel::families::RsaSchemeOf;

// Both bounds are inclusive: 16 and 16384 pass, 15 and 16385 give RESULT_INVALID_SIZE. Only
// zel_rsa_generate applies them.
constexpr unsigned kMinBits = 16;
constexpr unsigned kMaxBits = 16384;

// A component's text, overwritten before it is released: d is the private key.
struct Text {
  // Deleting the copy operations also leaves no implicit move, so the text stays in this one
  // object. `Text{...}` still compiles as aggregate initialisation, which C++17 permits beside a
  // deleted constructor and C++20 does not.
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text() { zel::frame::SecureWipe(&value[0], value.size()); }
  std::string value;
};

// `text` copied into a buffer for the caller (the zero byte included).
std::unique_ptr<char[]> Copy(const Text& text) {
  auto buffer = zel::capi::NewBuffer(text.value.size());
  std::memcpy(buffer.get(), text.value.data(), text.value.size());
  return buffer;
}

}  // namespace

int zel_rsa_generate(unsigned bits, zel_rsa** key) {
  return zel::capi::Guarded([&] {
    if (key == nullptr) return RESULT_INVALID_PARAM;
    if (bits < kMinBits || bits > kMaxBits) return RESULT_INVALID_SIZE;
    return zel::capi::Adopt(key, [&] { return CZelRSA::CreateInstance(bits); });
  });
}

int zel_rsa_import(const char* n, const char* e, const char* d, zel_rsa** key) {
  return zel::capi::Guarded([&] {
    if (zel::capi::AnyNull(n, e, key)) return RESULT_INVALID_PARAM;
    // Unlike n and e, d may be null, and the key is then created with "0" as its private exponent.
    // Holding it in a Text wipes this copy on every way out, an exception included.
    const Text privateExponent{d != nullptr ? d : "0"};
    return zel::capi::Adopt(key, [&] { return CZelRSA::CreateInstance(n, e, privateExponent.value, RSA_BIG_ENDIAN); });
  });
}

int zel_rsa_export(const zel_rsa* key, char** n, char** e, char** d) {
  return zel::capi::Guarded([&] {
    if (key == nullptr) return RESULT_INVALID_PARAM;
    // Every copy is made before any is handed over: a failure hands over none.
    std::unique_ptr<char[]> copies[3];
    // A null output pointer means that component is not wanted. The temporary Text lives until the
    // end of the statement, so the library's string is wiped as soon as it has been copied.
    if (n != nullptr) copies[0] = Copy(Text{key->instance->GetModulus()});
    if (e != nullptr) copies[1] = Copy(Text{key->instance->GetPublicExponent()});
    // Last: nothing can fail after the private exponent's copy is made.
    if (d != nullptr) copies[2] = Copy(Text{key->instance->GetPrivateExponent()});
    char** outs[3] = {n, e, d};
    // release() passes ownership to the caller, who returns each buffer through zel_free. With e
    // null, copies[1] is empty and outs[1] is skipped, while n and d are still delivered.
    for (int i = 0; i < 3; ++i)
      if (outs[i] != nullptr) *outs[i] = copies[i].release();
    return RESULT_OK;
  });
}

void zel_rsa_free(zel_rsa* key) { delete key; }

int zel_rsa_encrypt(zel_rsa* key, int scheme, const void* data, size_t length, unsigned char** output,
                    size_t* output_length, size_t* filler_count) {
  const RsaScheme* s = RsaSchemeOf(scheme);
  // The lambda dereferences both key and s, so it must not run when the first argument is true. An
  // unknown scheme gives a null s and is reported together with a null key.
  return zel::capi::EncryptCall(key == nullptr || s == nullptr, data, length, output, output_length, filler_count,
                                [&](auto&&... arguments) { return (key->instance->*s->cipher)(arguments...); });
}

int zel_rsa_decrypt(zel_rsa* key, int scheme, const void* data, size_t length, size_t filler_count,
                    unsigned char** output, size_t* output_length) {
  const RsaScheme* s = RsaSchemeOf(scheme);
  return zel::capi::DecryptCall(key == nullptr || s == nullptr, data, length, filler_count, output, output_length,
                                [&](auto&&... arguments) { return (key->instance->*s->invCipher)(arguments...); });
}

int zel_rsa_decrypt_exact(zel_rsa* key, int scheme, const void* data, size_t length, unsigned char** output,
                          size_t* output_length) {
  const RsaScheme* s = RsaSchemeOf(scheme);
  // Works without a filler count: the scheme's invCipherExact member is called in place of
  // invCipher.
  return zel::capi::ExactCall(key == nullptr || s == nullptr, data, length, output, output_length,
                              [&](auto&&... arguments) { return (key->instance->*s->invCipherExact)(arguments...); });
}
