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

// steady_clock never runs backwards, so a change of the system time during the work cannot distort
// the result.
double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

// Releases a library output buffer after reading one byte of it, so the work is not dropped.
volatile unsigned g_sink = 0;
// Takes ownership of out, which must come from new[] and hold at least one byte, since out[0] is
// read before the release.
void Use(char* out) {
  g_sink = g_sink + static_cast<unsigned char>(out[0]);
  delete[] out;
}

const char kKey[24] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0x2a, 0x2d, 0x2e, 0x3b, 0x3c, 0x4d, 0x4e,
                       0x5b, 0x5c, 0x6d, 0x6e, 0x7b, 0x7c, 0x0d, 0x0e, 0x1b, 0x1c, 0x2d, 0x2e};

// The file's bytes, and their Base64 text for the decoder (made before it is timed).
struct Input {
  std::vector<char> data;
  unsigned int length = 0;
  std::string text;
};

using Operations = std::map<std::string, std::function<void()>>;

void Encode(const Input& in, std::string& out) {
  unsigned long long n = 0;
  (void)CZelBase64::BASE64_Encode(nullptr, in.data.data(), 0, in.length, &n);
  out.resize(n + 1);
  if (CZelBase64::BASE64_Encode(&out[0], in.data.data(), out.size(), in.length, &n) != RB_OK) std::abort();
  out.resize(n);
}

// One encrypting or decrypting call into a library buffer, then released: `call(&out,
// length, filler)`; a failure ends the program.
template <typename Call>
std::function<void()> Ciphering(Call call) {
  return [call] {
    char* out = nullptr;
    unsigned int n = 0, filler = 0;
    if (call(&out, n, filler) != RESULT_OK) std::abort();
    Use(out);
  };
}

void AddCrcAndBase64(Operations& operations, Input& in) {
  operations["crc16"] = [&] { g_sink = g_sink + CZelCRC::CalcCRC16(in.data.data(), 0, in.length); };
  operations["base64-encode"] = [&] {
    std::string out;
    Encode(in, out);
    g_sink = g_sink + static_cast<unsigned char>(out[0]);
  };
  operations["base64-decode"] = [&] {
    std::string out(in.text.size() / 4 * 3, '\0');
    unsigned long long n = 0;
    if (CZelBase64::BASE64_Decode(&out[0], in.text.data(), out.size(), in.text.size(), &n) != RB_OK) std::abort();
    g_sink = g_sink + static_cast<unsigned char>(out[0]);
  };
}

void AddAes(Operations& operations, Input& in) {
  const char* data = in.data.data();
  const unsigned int length = in.length;
  operations["aes-ecb"] = Ciphering([=](char** out, unsigned int& n, unsigned int& filler) {
    return CZelAES::AesECBCipher(data, length / 16 * 16, AES_NO_PADDING, kKey, out, n, filler);
  });
  operations["aes-cbc"] = Ciphering([=](char** out, unsigned int& n, unsigned int& filler) {
    return CZelAES::AesCBCCipher(data, length, out, n, filler);
  });
  // The file is a ciphertext of the default key.
  operations["aes-cbc-decrypt"] = Ciphering(
      [=](char** out, unsigned int& n, unsigned int&) { return CZelAES::AesCBCInvCipherExact(data, length, out, n); });
  operations["aes-cfb"] = Ciphering([=](char** out, unsigned int& n, unsigned int& filler) {
    return CZelAES::AesCFBCipher(data, length, AES_NO_PADDING, kKey, out, n, filler);
  });
  operations["aes-ofb"] = Ciphering([=](char** out, unsigned int& n, unsigned int& filler) {
    return CZelAES::AesOFBCipher(data, length, AES_NO_PADDING, kKey, out, n, filler);
  });
  operations["aes128"] = [&] {
    CZelAES128* engine = CZelAES128::CreateInstance();
    unsigned char* out = nullptr;
    engine->Cipher(reinterpret_cast<unsigned char*>(in.data.data()), static_cast<int>(in.length),
                   reinterpret_cast<const unsigned char*>(kKey), 16, &out);
    g_sink = g_sink + out[0];
    delete[] out;
    CZelAES128::FreeInstance(&engine);
  };
}

void AddDesAndDigests(Operations& operations, Input& in) {
  const char* data = in.data.data();
  const unsigned int length = in.length;
  operations["des3"] = Ciphering([=](char** out, unsigned int& n, unsigned int& filler) {
    return CZelDES::Des3Cipher(data, length, kKey, out, n, filler);
  });
  // "md5", "sha1": the digest as bytes.
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  for (const zel::families::DigestKind& kind : zel::families::kDigestKinds) {
    operations[kind.name] = [=] {
      unsigned char* digest = nullptr;
      kind.bytes(bytes, length, &digest);
      g_sink = g_sink + digest[0];
      delete[] digest;
    };
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [operation...]\n", argv[0]);
    return 2;
  }
  Input in;
  std::ifstream file(argv[1], std::ios::binary);
  in.data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  in.length = static_cast<unsigned int>(in.data.size());
  Operations operations;
  AddCrcAndBase64(operations, in);
  AddAes(operations, in);
  AddDesAndDigests(operations, in);

  std::vector<std::string> wanted(argv + 2, argv + argc);
  if (wanted.empty())
    for (const auto& [name, work] : operations) wanted.push_back(name);
  for (const std::string& name : wanted) {
    auto it = operations.find(name);
    if (it == operations.end()) {
      std::fprintf(stderr, "unknown operation %s\n", name.c_str());
      return 2;
    }
    if (name == "base64-decode" && in.text.empty()) Encode(in, in.text);
    std::printf("%s %.4f\n", name.c_str(), Seconds(it->second));
  }
  return 0;
}
