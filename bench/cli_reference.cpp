// The floor for bench/cli_bench.sh: the library calls that zelencrypt makes, timed on the
// same file's bytes already in memory. Prints "<name> <best seconds>" per operation.
// Usage: zel_cli_reference FILE [repetitions]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <zelencrypt/ZelEncrypt.h>

namespace {

double Best(int repetitions, const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < repetitions; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (took.count() < best) best = took.count();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [repetitions]\n", argv[0]);
    return 2;
  }
  int repetitions = argc > 2 ? std::atoi(argv[2]) : 3;
  std::ifstream file(argv[1], std::ios::binary);
  std::vector<char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto length = static_cast<unsigned int>(data.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  volatile unsigned sink = 0;

  std::printf("md5 %.4f\n", Best(repetitions, [&] {
                unsigned char* digest = nullptr;
                CZelHashEncrypt::CalcMD5(bytes, length, &digest);
                sink = sink + digest[0];
                delete[] digest;
              }));
  std::printf("sha1 %.4f\n", Best(repetitions, [&] {
                unsigned char* digest = nullptr;
                CZelHashEncrypt::CalcSHA1(bytes, length, &digest);
                sink = sink + digest[0];
                delete[] digest;
              }));
  std::printf("crc16 %.4f\n",
              Best(repetitions, [&] { sink = sink + CZelCRC::CalcCRC16(data.data(), 0, length); }));
  std::printf("aes-cbc %.4f\n", Best(repetitions, [&] {
                char* out = nullptr;
                unsigned int outLength = 0, filler = 0;
                if (CZelAES::AesCBCCipher(data.data(), length, &out, outLength, filler) != RESULT_OK) std::abort();
                sink = sink + static_cast<unsigned char>(out[0]);
                delete[] out;
              }));
  return 0;
}
