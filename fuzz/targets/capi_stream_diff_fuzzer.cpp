// The zel_aes_* and zel_des_* stream contexts against zel_aes_encrypt, zel_aes_decrypt,
// zel_aes_decrypt_exact, zel_des_encrypt and zel_des_decrypt: family, mode or variant,
// padding, key, direction, filler count, data and cuts from the input; bytes, filler
// counts and result codes must agree.
#include <cstdint>
#include <vector>

#include <zelencrypt/ZelCInterface.h>

#include "FuzzSupport.h"
#include "ZelFamilies.h"
#include "reference/StreamRun.h"

namespace {

using zelfuzz::Outcome;

const unsigned char* U(const std::vector<char>& v) { return reinterpret_cast<const unsigned char*>(v.data()); }

Outcome FromC(int r, unsigned char* out, std::size_t length, std::size_t filler) {
  if (r != RESULT_OK) {
    ZEL_FUZZ_CHECK(out == nullptr);
    return zelfuzz::Refused(r);
  }
  Outcome o{RESULT_OK, std::vector<char>(out, out + length), filler};
  ZEL_FUZZ_CHECK(out[length] == 0);
  zel_free(out);
  return o;
}

// The exact decryption's mode and padding, by their C values (false for a value the C
// interface does not name).
bool RecordsLength(int mode, int padding) {
  const zel::families::AesMode* m = zel::families::AesModeOf(mode);
  const zel::families::AesPadding* p = zel::families::AesPaddingOf(padding);
  return m != nullptr && p != nullptr && zel::families::RecordsLength(*m, *p);
}

struct Aes {
  int mode, padding;
  const unsigned char* key;
  zel_aes_ctx* ctx = nullptr;

  int Create(bool decrypting, std::size_t filler) {
    return decrypting ? zel_aes_decrypt_create(mode, padding, key, filler, &ctx)
                      : zel_aes_encrypt_create(mode, padding, key, &ctx);
  }
  int Update(const char* d, std::size_t n, char* out, std::size_t cap, std::size_t& w) {
    return zel_aes_update(ctx, d, n, reinterpret_cast<unsigned char*>(out), cap, &w);
  }
  int Final(char* out, std::size_t cap, std::size_t& w, std::size_t& f) {
    return zel_aes_final(ctx, reinterpret_cast<unsigned char*>(out), cap, &w, &f);
  }
  void Free() { zel_aes_free(ctx); }

  Outcome Encrypt(const std::vector<char>& data) const {
    unsigned char* out = nullptr;
    std::size_t length = 0, filler = 0;
    const int r = zel_aes_encrypt(mode, padding, key, zelfuzz::DataOrEmpty(data), data.size(), &out, &length, &filler);
    return FromC(r, out, length, filler);
  }
  Outcome Decrypt(const std::vector<char>& data, std::size_t filler) const {
    unsigned char* out = nullptr;
    std::size_t length = 0;
    const char* d = zelfuzz::DataOrEmpty(data);
    if (RecordsLength(mode, padding)) {
      if (filler > 16) return zelfuzz::Refused(RESULT_NOT_BLOCK_ALIGNED);  // refused at creation
      const int r = zel_aes_decrypt_exact(mode, padding, key, d, data.size(), &out, &length);
      Outcome o = FromC(r, out, length, data.size() - length);
      if (o.result == RESULT_OK && filler != 0 && filler != o.filler) return zelfuzz::Refused(RESULT_NOT_BLOCK_ALIGNED);
      return o;
    }
    const int r = zel_aes_decrypt(mode, padding, key, d, data.size(), filler, &out, &length);
    return FromC(r, out, length, filler);
  }
};

struct Des {
  int variant;
  const unsigned char* key;
  zel_des_ctx* ctx = nullptr;

  int Create(bool decrypting, std::size_t filler) {
    return decrypting ? zel_des_decrypt_create(variant, key, filler, &ctx) : zel_des_encrypt_create(variant, key, &ctx);
  }
  int Update(const char* d, std::size_t n, char* out, std::size_t cap, std::size_t& w) {
    return zel_des_update(ctx, d, n, reinterpret_cast<unsigned char*>(out), cap, &w);
  }
  int Final(char* out, std::size_t cap, std::size_t& w, std::size_t& f) {
    return zel_des_final(ctx, reinterpret_cast<unsigned char*>(out), cap, &w, &f);
  }
  void Free() { zel_des_free(ctx); }

  Outcome Encrypt(const std::vector<char>& data) const {
    unsigned char* out = nullptr;
    std::size_t length = 0, filler = 0;
    const int r = zel_des_encrypt(variant, key, zelfuzz::DataOrEmpty(data), data.size(), &out, &length, &filler);
    return FromC(r, out, length, filler);
  }
  Outcome Decrypt(const std::vector<char>& data, std::size_t filler) const {
    unsigned char* out = nullptr;
    std::size_t length = 0;
    const int r = zel_des_decrypt(variant, key, zelfuzz::DataOrEmpty(data), data.size(), filler, &out, &length);
    return FromC(r, out, length, filler);
  }
};

// A refusal at creation stands for every message; the one-shot functions refuse the same
// messages with that code, or with the code of a length they check first.
template <typename Family>
void Check(Family f, bool decrypting, std::size_t filler, const std::vector<char>& data, std::uint32_t seed,
           std::size_t slack, std::size_t finalRoom) {
  const Outcome oneShot = decrypting ? f.Decrypt(data, filler) : f.Encrypt(data);
  const int created = f.Create(decrypting, filler);
  if (created != RESULT_OK) {
    ZEL_FUZZ_CHECK(f.ctx == nullptr);
    // The one-shot functions check the message's length first: an empty input, a filler
    // count beyond the ciphertext under a padding CFB and OFB refuse.
    ZEL_FUZZ_CHECK(oneShot.result == created || (data.empty() && oneShot.result == RESULT_INVALID_PARAM) ||
                   (created == RESULT_CRYPTO_EXCEPTION && decrypting && oneShot.result == RESULT_NOT_BLOCK_ALIGNED));
    return;
  }
  const Outcome stream = zelfuzz::Drive(f, data, seed, slack, finalRoom);
  f.Free();
  ZEL_FUZZ_CHECK(oneShot == stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  zelfuzz::Input in(bytes, size);
  const std::uint8_t selector = in.Byte();
  const bool des = selector & 1;
  const bool decrypting = (selector >> 1) & 1;
  const bool keyless = ((selector >> 2) & 7) == 0;
  const int which = selector >> 5;  // mode or variant, some out of range
  const int padding = zelfuzz::PaddingValue(in);
  const zelfuzz::FillerChoice fillerChoice(in);
  const std::uint32_t seed = in.U32();
  const std::vector<char> key = [&] {
    std::vector<char> k = in.Take(24);
    k.resize(24);
    return k;
  }();
  const std::vector<char> data = in.Rest();
  std::size_t filler = decrypting ? fillerChoice.Resolve(static_cast<unsigned int>(data.size()), des ? 8 : 16) : 0;
  // Counts far past the data only take memory: they are refused alike.
  if (filler > data.size() + 32) filler = data.size() + 1 + filler % 32;
  const unsigned char* k = keyless ? nullptr : U(key);
  if (des) {
    Check(Des{which % 4, k}, decrypting, filler, data, seed, 7, 15);
  } else {
    Check(Aes{which % 5, padding, k}, decrypting, filler, data, seed, 15, 16);
  }
  return 0;
}
