// Helpers for the CZelAES128 tests: instance and output owners, random bytes, and
// Crypto++'s AES through CZelAES as the reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <zelencrypt/CZelAES.h>
#include <zelencrypt/CZelAES128.h>

#include "support/TestSupport.h"

namespace zeltest {

using U8 = std::vector<unsigned char>;

inline std::string ToHex(const unsigned char* p, std::size_t n) { return ToHex(reinterpret_cast<const char*>(p), n); }
inline std::string ToHex(const U8& b) { return ToHex(b.data(), b.size()); }

inline U8 RandomBytes(std::size_t n, std::mt19937& rng) {
  U8 out(n);
  for (auto& b : out) b = static_cast<unsigned char>(rng());
  return out;
}

// Owns a CZelAES128 instance from CreateInstance to FreeInstance.
class Aes128Instance {
 public:
  Aes128Instance() : p_(CZelAES128::CreateInstance()) {}
  Aes128Instance(const Aes128Instance&) = delete;
  Aes128Instance& operator=(const Aes128Instance&) = delete;
  ~Aes128Instance() { CZelAES128::FreeInstance(&p_); }
  CZelAES128* operator->() const { return p_; }
  CZelAES128& operator*() const { return *p_; }
  CZelAES128* get() const { return p_; }

 private:
  CZelAES128* p_;
};

// Owns a buffer that CZelAES128 handed back through `unsigned char**`.
class U8Output {
 public:
  U8Output() = default;
  U8Output(const U8Output&) = delete;
  U8Output& operator=(const U8Output&) = delete;
  ~U8Output() { delete[] ptr_; }
  unsigned char** slot() { return &ptr_; }
  unsigned char* get() const { return ptr_; }
  U8 Take(std::size_t n) const { return U8(ptr_, ptr_ + n); }

 private:
  unsigned char* ptr_ = nullptr;
};

// AES-128 ECB of whole blocks with a 16-byte key, through Crypto++ (CZelAES).
inline U8 CryptoppEcb(const U8& key16, const U8& data, bool encrypt) {
  Output out;
  unsigned int length = 0, filler = 0;
  const char* in = reinterpret_cast<const char*>(data.data());
  const char* key = reinterpret_cast<const char*>(key16.data());
  const auto n = static_cast<unsigned int>(data.size());
  const int rc = encrypt ? CZelAES::AesECBCipher(in, n, AES_NO_PADDING, key, out.slot(), length, filler)
                         : CZelAES::AesECBInvCipher(in, n, 0, AES_NO_PADDING, key, out.slot(), length);
  if (rc != RESULT_OK || length != data.size()) return {};
  return U8(out.get(), out.get() + length);
}

// `data` completed with zero bytes to whole blocks.
inline U8 ZeroCompleted(const U8& data) {
  U8 out(data);
  out.resize((data.size() + 15) / 16 * 16, 0);
  return out;
}

}  // namespace zeltest
