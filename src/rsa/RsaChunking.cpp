#include "rsa/RsaChunking.h"

#include <algorithm>
#include <cstring>

#include <cryptopp/misc.h>
#include <cryptopp/oaep.h>
#include <cryptopp/pkcspad.h>
#include <cryptopp/secblock.h>
#include <cryptopp/sha.h>

#include "frame/CallFrame.h"
#include "frame/OutputBuffer.h"

namespace zel::rsa {
namespace {

using CryptoPP::byte;

std::size_t Index(Scheme scheme) { return scheme == Scheme::kOaepSha1 ? 0 : 1; }

}  // namespace

const CryptoPP::PK_Encryptor& ChunkedRsa::EncryptorFor(Scheme scheme) {
  Built<CryptoPP::PK_Encryptor>& built = encryptors_[Index(scheme)];
  if (!built.object || built.version != key_.Version()) {
    const CryptoPP::RSAFunction& publicKey = key_.PublicKey();
    if (scheme == Scheme::kOaepSha1) {
      built.object = std::make_unique<CryptoPP::RSAES_OAEP_SHA_Encryptor>(publicKey);
    } else {
      built.object = std::make_unique<CryptoPP::RSAES_PKCS1v15_Encryptor>(publicKey);
    }
    built.version = key_.Version();
  }
  return *built.object;
}

const CryptoPP::PK_Decryptor& ChunkedRsa::DecryptorFor(Scheme scheme) {
  const CryptoPP::InvertibleRSAFunction& privateKey = key_.PrivateKey();
  Built<CryptoPP::PK_Decryptor>& built = decryptors_[Index(scheme)];
  if (!built.object || built.version != key_.Version()) {
    if (scheme == Scheme::kOaepSha1) {
      built.object = std::make_unique<CryptoPP::RSAES_OAEP_SHA_Decryptor>(privateKey);
    } else {
      built.object = std::make_unique<CryptoPP::RSAES_PKCS1v15_Decryptor>(privateKey);
    }
    built.version = key_.Version();
  }
  return *built.object;
}

int ChunkedRsa::Encrypt(Scheme scheme, const char* data, unsigned int length, char** output,
                        unsigned int& outputLength, unsigned int& fillerCount) {
  const Chunking sizes(scheme, key_.Modulus().ByteCount());

  frame::ArgumentChecks checks;
  checks.invalidParam = frame::AnyNull(data, output) || length == 0;
  checks.invalidSize = sizes.TooShort() || sizes.TooLong() || frame::ExceedsOutputLimit(sizes.CipherLength(length));
  if (const int result = checks.Result(); result != RESULT_OK) return result;

  return frame::Guarded(output, [&] {
    const CryptoPP::PK_Encryptor& encryptor = EncryptorFor(scheme);
    const auto cipherLength = static_cast<std::uint32_t>(sizes.CipherLength(length));
    frame::OutputBuffer out(cipherLength);
    const auto* in = reinterpret_cast<const byte*>(data);
    // Each block is written in place: exactly m bytes, leading zeros included.
    for (std::uint64_t at = 0, block = 0; at < length; at += sizes.k, block += sizes.m) {
      const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(sizes.k, length - at));
      encryptor.Encrypt(key_.Random(), in + at, chunk, out.bytes() + block);
    }
    out.ZeroFrom(cipherLength);
    out.HandTo(output);
    outputLength = cipherLength;
    fillerCount = static_cast<unsigned int>(cipherLength / sizes.m * sizes.k - length);
    return RESULT_OK;
  });
}

int ChunkedRsa::Decrypt(Scheme scheme, const char* data, unsigned int length, unsigned int fillerCount,
                        char** output, unsigned int& outputLength) {
  const Chunking sizes(scheme, key_.Modulus().ByteCount());

  frame::ArgumentChecks checks;
  checks.invalidParam = frame::AnyNull(data, output) || length == 0;
  // c·k stays below c·m and so within 32 bits for any length; the test is a safeguard.
  checks.invalidSize = sizes.TooShort() || sizes.TooLong() || frame::ExceedsOutputLimit(sizes.Capacity(length));
  checks.notBlockAligned = !sizes.TooShort() && fillerCount > sizes.Capacity(length);
  if (const int result = checks.Result(); result != RESULT_OK) return result;

  return frame::Guarded(output, [&] {
    const CryptoPP::PK_Decryptor& decryptor = DecryptorFor(scheme);
    // The first c·k - f bytes of the chunks end to end; a filler count above k only cuts
    // deeper into the earlier chunks.
    const auto kept = static_cast<std::uint32_t>(sizes.Capacity(length) - fillerCount);
    frame::OutputBuffer out(kept);
    CryptoPP::SecByteBlock area;
    const auto* in = reinterpret_cast<const byte*>(data);
    for (std::uint64_t at = 0, chunk = 0; at < length; at += sizes.m, chunk += sizes.k) {
      const auto block = static_cast<std::size_t>(std::min<std::uint64_t>(sizes.m, length - at));
      // A chunk that fits is decrypted in place; the one the output cuts goes through the
      // working area, and so does every one after it, decrypted only to be checked.
      const bool fits = chunk + sizes.k <= kept;
      if (!fits && area.empty()) area.New(static_cast<std::size_t>(sizes.k));
      byte* target = fits ? out.bytes() + chunk : area.data();
      const CryptoPP::DecodingResult result = decryptor.Decrypt(key_.Random(), in + at, block, target);
      // Every padding failure ends alike; the caller learns only that the call failed.
      if (!result.isValidCoding) throw CryptoPP::InvalidCiphertext("RSA: invalid ciphertext");
      std::memset(target + result.messageLength, 0, static_cast<std::size_t>(sizes.k) - result.messageLength);
      if (!fits && chunk < kept) std::memcpy(out.bytes() + chunk, area.data(), static_cast<std::size_t>(kept - chunk));
    }
    out.ZeroFrom(kept);
    out.HandTo(output);
    outputLength = kept;
    return RESULT_OK;
  });
}

int ChunkedRsa::DecryptExact(Scheme scheme, const char* data, unsigned int length, char** output,
                             unsigned int& outputLength) {
  const Chunking sizes(scheme, key_.Modulus().ByteCount());

  frame::ArgumentChecks checks;
  checks.invalidParam = frame::AnyNull(data, output) || length == 0;
  checks.invalidSize = sizes.TooShort() || sizes.TooLong() || frame::ExceedsOutputLimit(sizes.Capacity(length));
  if (const int result = checks.Result(); result != RESULT_OK) return result;

  return frame::Guarded(output, [&] {
    const CryptoPP::PK_Decryptor& decryptor = DecryptorFor(scheme);
    // The total is known only after the last block: the messages gather in a wiped area
    // of c·k bytes and are copied once into a buffer of exactly their length.
    CryptoPP::SecByteBlock area(static_cast<std::size_t>(sizes.Capacity(length)));
    std::size_t gathered = 0;
    const auto* in = reinterpret_cast<const byte*>(data);
    for (std::uint64_t at = 0; at < length; at += sizes.m) {
      const auto block = static_cast<std::size_t>(std::min<std::uint64_t>(sizes.m, length - at));
      const CryptoPP::DecodingResult result = decryptor.Decrypt(key_.Random(), in + at, block, area.data() + gathered);
      // Every padding failure ends alike; the caller learns only that the call failed.
      if (!result.isValidCoding) throw CryptoPP::InvalidCiphertext("RSA: invalid ciphertext");
      gathered += result.messageLength;
    }
    const auto exact = static_cast<std::uint32_t>(gathered);
    frame::OutputBuffer out(exact);
    if (exact != 0) std::memcpy(out.bytes(), area.data(), exact);
    out.ZeroFrom(exact);
    out.HandTo(output);
    outputLength = exact;
    return RESULT_OK;
  });
}

}  // namespace zel::rsa
