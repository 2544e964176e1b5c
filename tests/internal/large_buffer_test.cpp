// White-box: output buffers of 32 MiB and more are advised to use huge pages. The advice
// must keep every byte, stay inside the block, and (where the kernel offers transparent
// huge pages) really reach it; the caller still releases the block with delete[].
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <zelencrypt/CZelAES.h>

#include "frame/DeploymentSettings.h"
#include "frame/OutputBuffer.h"
#include "platform/LargeBuffer.h"

namespace {

using zel::platform::kLargeBlockBytes;

std::vector<char> Pattern(std::size_t n) {
  std::vector<char> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<char>(i * 131 + (i >> 12) + 7);
  return v;
}

TEST(LargeBuffer, AdviceKeepsEveryByteOfAnUnalignedBlock) {
  // The span starts and ends inside pages: the partial pages at both ends are not advised,
  // and no byte anywhere may be discarded or moved.
  const std::size_t size = kLargeBlockBytes + 4096 + 123;
  const std::vector<char> expected = Pattern(size + 2);
  std::unique_ptr<char[]> block(new char[size + 2]);
  std::memcpy(block.get(), expected.data(), size + 2);
  zel::platform::AdviseLargeBlock(block.get() + 1, size);
  EXPECT_EQ(0, std::memcmp(block.get(), expected.data(), size + 2));
}

TEST(LargeBuffer, SmallAndEmptySpansAreLeftAlone) {
  char small[100];
  std::memset(small, 0x5A, sizeof small);
  zel::platform::AdviseLargeBlock(small, sizeof small);
  zel::platform::AdviseLargeBlock(small, 0);
  for (char c : small) ASSERT_EQ(0x5A, c);
}

// AnonHugePages (kB) of the mapping that holds `address`, or -1 when smaps is not there.
long AnonHugeKilobytesAt(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  if (!smaps) return -1;
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long long begin = 0, end = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> begin >> dash >> end && dash == '-' && line.find(':') > line.find(' ')) {
      inside = begin <= at && at < end;
    } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
      return std::stol(line.substr(14));
    }
  }
  return -1;
}

long VmStat(const char* name) {
  std::ifstream vmstat("/proc/vmstat");
  std::string key;
  long value = 0;
  while (vmstat >> key >> value)
    if (key == name) return value;
  return -1;
}

bool KernelOffersHugePages() {
  std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text;
  return std::getline(mode, text) && text.find("[never]") == std::string::npos;
}

TEST(LargeBuffer, LargeOutputBufferIsBackedByHugePages) {
  if (!KernelOffersHugePages()) GTEST_SKIP() << "no transparent huge pages here";
  const long fallbacksBefore = VmStat("thp_fault_fallback");
  const std::uint32_t length = 64u << 20;
  zel::frame::OutputBuffer out(length);
  std::memset(out.bytes(), 0xA5, length);
  const long huge = AnonHugeKilobytesAt(out.bytes() + length / 2);
  if (huge < 0) GTEST_SKIP() << "no /proc/self/smaps";
  if (huge == 0 && VmStat("thp_fault_fallback") != fallbacksBefore) GTEST_SKIP() << "the kernel had no huge page free";
  EXPECT_GT(huge, 0) << "a 64 MiB output buffer got no huge page";
}

TEST(LargeBuffer, LargeCbcOutputMatchesCryptoppAndIsReleasedWithDeleteArray) {
  // 32 MiB of input and a PKCS block: the output buffer is above the advice threshold.
  const std::vector<char> in = Pattern(kLargeBlockBytes);
  const char key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  char* out = nullptr;
  unsigned int length = 0, filler = 0;
  ASSERT_EQ(RESULT_OK, CZelAES::AesCBCCipher(in.data(), static_cast<unsigned int>(in.size()), AES_PKCS_PADDING, key,
                                             &out, length, filler));
  std::unique_ptr<char[]> owned(out);  // delete[], as a caller releases it
  ASSERT_EQ(in.size() + 16, length);
  EXPECT_EQ(16u, filler);
  EXPECT_EQ(0, out[length]);

  CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption reference(reinterpret_cast<const CryptoPP::byte*>(key), 16,
                                                            zel::settings::AesIv());
  std::vector<CryptoPP::byte> expected(in.size());
  reference.ProcessData(expected.data(), reinterpret_cast<const CryptoPP::byte*>(in.data()), in.size());
  EXPECT_EQ(0, std::memcmp(out, expected.data(), in.size()));
}

}  // namespace
