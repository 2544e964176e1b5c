// The floor for bench/cli_bench.sh: the library calls that zelencrypt makes, timed on the
// same file's bytes already in memory, in one call over the whole buffer. Prints
// "<operation> <seconds>" for each operation named (all when none is).
// Usage: zel_cli_reference FILE [operation...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <zelencrypt/ZelEncrypt.h>

#include "ZelFamilies.h"

namespace {

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

// Releases a library output buffer after reading one byte of it, so the work is not dropped.
volatile unsigned g_sink = 0;
void Use(char* out) {
  g_sink = g_sink + static_cast<unsigned char>(out[0]);
  delete[] out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [operation...]\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::vector<char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto length = static_cast<unsigned int>(data.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  const char key[24] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0x2a, 0x2d, 0x2e, 0x3b, 0x3c, 0x4d, 0x4e,
                        0x5b, 0x5c, 0x6d, 0x6e, 0x7b, 0x7c, 0x0d, 0x0e, 0x1b, 0x1c, 0x2d, 0x2e};
  std::string text;  // the Base64 text of the data, for the decoder
  auto encode = [&](std::string& out) {
    unsigned long long n = 0;
    (void)CZelBase64::BASE64_Encode(nullptr, data.data(), 0, length, &n);
    out.resize(n + 1);
    if (CZelBase64::BASE64_Encode(&out[0], data.data(), out.size(), length, &n) != RB_OK) std::abort();
    out.resize(n);
  };

  std::map<std::string, std::function<void()>> operations = {
      {"crc16", [&] { g_sink = g_sink + CZelCRC::CalcCRC16(data.data(), 0, length); }},
      {"base64-encode",
       [&] {
         std::string out;
         encode(out);
         g_sink = g_sink + static_cast<unsigned char>(out[0]);
       }},
      {"base64-decode",
       [&] {
         std::string out(text.size() / 4 * 3, '\0');
         unsigned long long n = 0;
         if (CZelBase64::BASE64_Decode(&out[0], text.data(), out.size(), text.size(), &n) != RB_OK) std::abort();
         g_sink = g_sink + static_cast<unsigned char>(out[0]);
       }},
      {"aes-ecb",
       [&] {
         char* out = nullptr;
         unsigned int n = 0, filler = 0;
         if (CZelAES::AesECBCipher(data.data(), length / 16 * 16, AES_NO_PADDING, key, &out, n, filler) != RESULT_OK)
           std::abort();
         Use(out);
       }},
      {"aes-cbc",
       [&] {
         char* out = nullptr;
         unsigned int n = 0, filler = 0;
         if (CZelAES::AesCBCCipher(data.data(), length, &out, n, filler) != RESULT_OK) std::abort();
         Use(out);
       }},
      {"aes-cbc-decrypt",
       [&] {  // the file is a ciphertext of the default key
         char* out = nullptr;
         unsigned int n = 0;
         if (CZelAES::AesCBCInvCipherExact(data.data(), length, &out, n) != RESULT_OK) std::abort();
         Use(out);
       }},
      {"aes-cfb",
       [&] {
         char* out = nullptr;
         unsigned int n = 0, filler = 0;
         if (CZelAES::AesCFBCipher(data.data(), length, AES_NO_PADDING, key, &out, n, filler) != RESULT_OK)
           std::abort();
         Use(out);
       }},
      {"aes-ofb",
       [&] {
         char* out = nullptr;
         unsigned int n = 0, filler = 0;
         if (CZelAES::AesOFBCipher(data.data(), length, AES_NO_PADDING, key, &out, n, filler) != RESULT_OK)
           std::abort();
         Use(out);
       }},
      {"aes128",
       [&] {
         CZelAES128* engine = CZelAES128::CreateInstance();
         unsigned char* out = nullptr;
         engine->Cipher(reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(length),
                        reinterpret_cast<const unsigned char*>(key), 16, &out);
         g_sink = g_sink + out[0];
         delete[] out;
         CZelAES128::FreeInstance(&engine);
       }},
      {"des3",
       [&] {
         char* out = nullptr;
         unsigned int n = 0, filler = 0;
         if (CZelDES::Des3Cipher(data.data(), length, key, &out, n, filler) != RESULT_OK) std::abort();
         Use(out);
       }},
  };
  // "md5", "sha1": the digest as bytes.
  for (const zel::families::DigestKind& kind : zel::families::kDigestKinds) {
    operations[kind.name] = [&, kind] {
      unsigned char* digest = nullptr;
      kind.bytes(bytes, length, &digest);
      g_sink = g_sink + digest[0];
      delete[] digest;
    };
  }

  std::vector<std::string> wanted(argv + 2, argv + argc);
  if (wanted.empty())
    for (const auto& [name, work] : operations) wanted.push_back(name);
  for (const std::string& name : wanted) {
    auto it = operations.find(name);
    if (it == operations.end()) {
      std::fprintf(stderr, "unknown operation %s\n", name.c_str());
      return 2;
    }
    if (name == "base64-decode" && text.empty()) encode(text);
    std::printf("%s %.4f\n", name.c_str(), Seconds(it->second));
  }
  return 0;
}
