// zel_des_*: CZelDES through the C interface.
#include <zelencrypt/CZelDES.h>
#include <zelencrypt/ZelCInterface.h>

#include "capi/CApi.h"
#include "frame/DeploymentSettings.h"

namespace {

using CipherOp = int (*)(const char*, unsigned int, const char*, char**, unsigned int&, unsigned int&);
using InvCipherOp = int (*)(const char*, unsigned int, unsigned int, const char*, char**, unsigned int&);

// Both directions of one variant sit in one row, so encryption and decryption with the same
// variant value cannot pick different ciphers.
struct Variant {
  CipherOp cipher;
  InvCipherOp invCipher;
};

// Indexed by ZEL_DES, ZEL_DES2, ZEL_DES3 less one. Each operation reads the number of key
// bytes its variant needs, from the caller's key or from the default one.
const Variant kVariants[] = {
    {&CZelDES::DesCipher, &CZelDES::DesInvCipher},
    {&CZelDES::Des2Cipher, &CZelDES::Des2InvCipher},
    {&CZelDES::Des3Cipher, &CZelDES::Des3InvCipher},
};

const Variant* VariantOf(int variant) {
  // Subtracting ZEL_DES turns the variant into a row number: ZEL_DES gives 0 and ZEL_DES3 gives 2,
  // the last row. Anything outside that range gives null.
  return variant >= ZEL_DES && variant <= ZEL_DES3 ? &kVariants[variant - ZEL_DES] : nullptr;
}

// The key's length is not passed along, so the caller's buffer must hold as many bytes as the
// chosen variant reads.
const char* KeyOrDefault(const unsigned char* key) {
  return key != nullptr ? reinterpret_cast<const char*>(key) : zel::settings::DefaultDesKey();
}

}  // namespace

int zel_des_encrypt(int variant, const unsigned char* key, const void* data, size_t length, unsigned char** output,
                    size_t* output_length, size_t* filler_count) {
  const Variant* v = VariantOf(variant);
  // A null `v` ends the call with RESULT_INVALID_PARAM before the lambda could dereference it.
  return zel::capi::EncryptCall(v == nullptr, data, length, output, output_length, filler_count,
                                [&](const char* in, unsigned int n, char** out, unsigned int& outLength,
                                    unsigned int& filler) {
                                  return v->cipher(in, n, KeyOrDefault(key), out, outLength, filler);
                                });
}

int zel_des_decrypt(int variant, const unsigned char* key, const void* data, size_t length, size_t filler_count,
                    unsigned char** output, size_t* output_length) {
  const Variant* v = VariantOf(variant);
  // Both size_t values are refused above 32 bits before they are narrowed to `n` and `filler`. The
  // output reaches the caller only if the class operation returns RESULT_OK.
  return zel::capi::DecryptCall(v == nullptr, data, length, filler_count, output, output_length,
                                [&](const char* in, unsigned int n, unsigned int filler, char** out,
                                    unsigned int& outLength) {
                                  return v->invCipher(in, n, filler, KeyOrDefault(key), out, outLength);
                                });
}
