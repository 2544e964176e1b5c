// White-box: every entry into legacy-SSE code (our AES-NI, PCLMULQDQ and SHA-NI paths, and
// the call frame in front of Crypto++) leaves the upper vector state clean, even when the
// caller's AVX or AVX-512 code skipped vzeroupper. The processor's XINUSE bits (XGETBV with
// ECX = 1) show whether the upper YMM/ZMM halves are in use.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <cstring>

#include "cipher/Aes128Dispatch.h"
#include "cipher/Aes128Ni.h"
#include "digest/Crc16.h"
#include "digest/Sha1.h"
#include "frame/CallFrame.h"
#include "platform/CpuFeatures.h"
#include "platform/VectorState.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define ZEL_TEST_X86 1
#endif

namespace {

#if defined(ZEL_TEST_X86)

// Writes all ones into ymm0 (zmm0 with AVX-512) and returns without vzeroupper.
__attribute__((noinline)) void DirtyUpperState() {
  if (zel::platform::Cpu().avx512) {
    __asm__ volatile("vpternlogd $0xff, %%zmm0, %%zmm0, %%zmm0" ::: "xmm0");
  } else {
    __asm__ volatile("vpcmpeqd %%ymm0, %%ymm0, %%ymm0" ::: "xmm0");
  }
}

__attribute__((noinline)) void PlainVzeroupper() { __asm__ volatile("vzeroupper" ::: "memory"); }

bool HasXinuse() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid_count(0xD, 1, &eax, &ebx, &ecx, &edx) != 0 && (eax & (1u << 2)) != 0;
}

// Bit 2: upper halves of YMM0-15; bit 6: upper 256 bits of ZMM0-15.
bool UpperInUse() {
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
  return (lo & ((1u << 2) | (1u << 6))) != 0;
}

// Skips unless this processor reports the state faithfully: dirty after DirtyUpperState,
// clean after a plain vzeroupper.
bool Calibrated() {
  if (!zel::platform::Cpu().avx || !HasXinuse()) return false;
  DirtyUpperState();
  const bool dirty = UpperInUse();
  PlainVzeroupper();
  return dirty && !UpperInUse();
}

#define ZEL_REQUIRE_CALIBRATION() \
  if (!Calibrated()) GTEST_SKIP() << "no AVX, or XINUSE does not track the upper state here"

std::vector<char> Data(std::size_t n) {
  std::vector<char> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<char>(i * 29 + 3);
  return v;
}

TEST(VectorState, ClearUpperVectorStateCleansIt) {
  ZEL_REQUIRE_CALIBRATION();
  DirtyUpperState();
  ASSERT_TRUE(UpperInUse());
  zel::platform::ClearUpperVectorState();
  EXPECT_FALSE(UpperInUse());
}

// The accelerated functions are called directly: no library routine (memcpy and memset end
// with vzeroupper) runs between the dirty state and the check.
TEST(VectorState, Sha1NiEntryCleansIt) {
  ZEL_REQUIRE_CALIBRATION();
  if (!zel::digest::Sha1Accelerated()) GTEST_SKIP() << "no SHA-NI";
  const std::vector<char> data = Data(16 * 64);
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  std::uint32_t clean[5] = {1, 2, 3, 4, 5}, dirty[5] = {1, 2, 3, 4, 5}, portable[5] = {1, 2, 3, 4, 5};
  zel::digest::Sha1BlocksShaNi(clean, p, 16);
  DirtyUpperState();
  zel::digest::Sha1BlocksShaNi(dirty, p, 16);
  EXPECT_FALSE(UpperInUse());
  zel::digest::Sha1BlocksPortable(portable, p, 16);
  EXPECT_EQ(0, std::memcmp(clean, dirty, sizeof clean));
  EXPECT_EQ(0, std::memcmp(portable, dirty, sizeof clean));
}

TEST(VectorState, Crc16ClmulEntryCleansIt) {
  ZEL_REQUIRE_CALIBRATION();
  if (!zel::digest::Crc16Accelerated()) GTEST_SKIP() << "no PCLMULQDQ";
  const std::vector<char> data = Data(1000);
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  DirtyUpperState();
  const std::uint16_t dirty = zel::digest::Crc16Clmul(0x1234, p, data.size());
  EXPECT_FALSE(UpperInUse());
  EXPECT_EQ(zel::digest::Crc16Portable(0x1234, p, data.size()), dirty);
}

TEST(VectorState, AesNiEntryCleansIt) {
  ZEL_REQUIRE_CALIBRATION();
  if (!zel::aes128::AesNiAvailable()) GTEST_SKIP() << "no AES-NI";
  const std::uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::vector<char> data = Data(1024);
  const auto* in = reinterpret_cast<const std::uint8_t*>(data.data());
  std::vector<std::uint8_t> clean(data.size()), dirty(data.size()), back(data.size());
  zel::aes128::ni::Encrypt(key, in, data.size(), clean.data());
  DirtyUpperState();
  zel::aes128::ni::Encrypt(key, in, data.size(), dirty.data());
  EXPECT_FALSE(UpperInUse());
  EXPECT_EQ(clean, dirty);
  DirtyUpperState();
  zel::aes128::ni::Decrypt(key, dirty.data(), dirty.size(), back.data());
  EXPECT_FALSE(UpperInUse());
  EXPECT_EQ(0, std::memcmp(back.data(), data.data(), data.size()));
}

// Crypto++'s code runs inside the frame's guarded region: the work starts clean.
TEST(VectorState, CallFrameCleansItBeforeTheWork) {
  ZEL_REQUIRE_CALIBRATION();
  char* out = nullptr;
  DirtyUpperState();
  EXPECT_EQ(0, zel::frame::Guarded(&out, [] { return UpperInUse() ? 1 : 0; }));
  DirtyUpperState();
  EXPECT_EQ(0, zel::frame::GuardedKeepingOutput([] { return UpperInUse() ? 1 : 0; }));
}

#else

TEST(VectorState, ClearUpperVectorStateIsHarmlessHere) { zel::platform::ClearUpperVectorState(); }

#endif

}  // namespace
