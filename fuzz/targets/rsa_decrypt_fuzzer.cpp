// CZelRSA::InvCipherOAEP and InvCipherPK1v15 under a fixed 2048-bit key, with ciphertext and
// filler count taken from the input; held to Crypto++'s decryptors applied block by block.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

#include <zelencrypt/CZelRSA.h>

#include "FuzzSupport.h"
#include "ZelFamilies.h"
#include "reference/RsaFuzzKey.h"

namespace {

constexpr unsigned int kModulusBytes = 256;

// The same three numbers are loaded into the class under test and into Crypto++. The generator is
// kept here because each reference decryption needs one.
struct Key {
  CZelRSA* rsa;
  CryptoPP::AutoSeededRandomPool rng;
  CryptoPP::InvertibleRSAFunction reference;

  Key()
      : rsa(CZelRSA::CreateInstance(zelfuzz::kRsaModulusHex, zelfuzz::kRsaPublicExponentHex,
                                    zelfuzz::kRsaPrivateExponentHex, RSA_BIG_ENDIAN)) {
    // Given only n, e and d, Crypto++ has to recover the primes itself, which is one reason to
    // build the key once.
    reference.Initialize(CryptoPP::Integer(zelfuzz::kRsaModulusHex), CryptoPP::Integer(zelfuzz::kRsaPublicExponentHex),
                         CryptoPP::Integer(zelfuzz::kRsaPrivateExponentHex));
  }
  ~Key() { CZelRSA::FreeInstance(&rsa); }
};

Key& TheKey() {
  // Built on the first call and shared by all later inputs, so no input may change the key.
  static Key key;
  return key;
}

// The chunks laid end to end, k bytes each (a shorter message followed by zeros); false when
// any block is refused.
template <typename Decryptor>
bool ReferenceDecrypt(const std::vector<char>& cipherText, unsigned int k, std::vector<char>& plain) {
  Key& key = TheKey();
  // A ragged length is refused before any block is tried.
  if (cipherText.size() % kModulusBytes != 0) return false;
  Decryptor decryptor(key.reference);
  for (std::size_t offset = 0; offset < cipherText.size(); offset += kModulusBytes) {
    std::vector<CryptoPP::byte> message(decryptor.MaxPlaintextLength(kModulusBytes));
    // A block can be refused by an invalid coding or by an exception; both end as false, and the
    // caller then ignores whatever plain already holds.
    try {
      const CryptoPP::DecodingResult r = decryptor.Decrypt(
          key.rng, reinterpret_cast<const CryptoPP::byte*>(cipherText.data()) + offset, kModulusBytes, message.data());
      if (!r.isValidCoding) return false;
      message.resize(r.messageLength);
    } catch (const CryptoPP::Exception&) {
      return false;
    }
    // Each block fills k bytes whatever its message length, so a 10-byte message with k = 214 is
    // followed by 204 zeros.
    message.resize(k, 0);
    plain.insert(plain.end(), message.begin(), message.end());
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  zelfuzz::Input in(bytes, size);
  const bool oaep = in.Byte() % 2 == 0;
  const zel::families::RsaScheme& scheme = oaep ? zel::families::kRsaOaep : zel::families::kRsaPkcs1v15;
  const zelfuzz::Null null = zelfuzz::NullArgument(in);
  const zelfuzz::FillerChoice fillerChoice(in);
  const std::vector<char> data = in.Rest();
  const auto length = static_cast<unsigned int>(data.size());
  const unsigned int k = kModulusBytes - scheme.overhead;
  // A partial block counts as a whole one: 300 bytes give 2 blocks and a capacity of 2 * k,
  // although the decryption itself must fail.
  const unsigned int blocks = (length + kModulusBytes - 1) / kModulusBytes;
  const unsigned int capacity = blocks * k;
  const unsigned int filler = fillerChoice.Resolve(length, k);

  CZelRSA* rsa = TheKey().rsa;
  zelfuzz::OutSlots slots;
  const char* dataArg = null == zelfuzz::Null::kData ? nullptr : zelfuzz::DataOrEmpty(data);
  char** outputArg = null == zelfuzz::Null::kOutput ? nullptr : &slots.output;
  const int result = (rsa->*scheme.invCipher)(dataArg, length, filler, outputArg, slots.outputLength);
  zelfuzz::CheckDecryptFrame(result, slots);

  // Unlike the null cases, an empty ciphertext has a valid pointer and is refused for its length
  // alone.
  if (!dataArg || !outputArg || length == 0) {
    ZEL_FUZZ_CHECK(result == RESULT_INVALID_PARAM);
    return 0;
  }
  // The filler is judged before any decryption, so a ragged or undecryptable ciphertext with too
  // large a filler still expects this result.
  if (filler > capacity) {
    ZEL_FUZZ_CHECK(result == RESULT_NOT_BLOCK_ALIGNED);
    return 0;
  }
  std::vector<char> plain;
  const bool ok = oaep ? ReferenceDecrypt<CryptoPP::RSAES_OAEP_SHA_Decryptor>(data, k, plain)
                       : ReferenceDecrypt<CryptoPP::RSAES_PKCS1v15_Decryptor>(data, k, plain);
  // A ragged ciphertext such as 300 bytes lands here as a crypto exception, not as a block
  // alignment error.
  ZEL_FUZZ_CHECK(result == (ok ? RESULT_OK : RESULT_CRYPTO_EXCEPTION));
  if (!ok) return 0;
  ZEL_FUZZ_CHECK(slots.outputLength == capacity - filler);
  // The reference holds exactly capacity bytes, and the filler only cuts its end, so the
  // comparison stays within it.
  ZEL_FUZZ_CHECK(zelfuzz::Equal(slots.output, plain.data(), slots.outputLength));
  return 0;
}
