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

// The scheme's object in `built`, built from `key` again when the key version moved on.
template <typename Oaep, typename Pkcs, typename Built, typename Key>
auto& Current(Built& built, Scheme scheme, std::uint64_t version, const Key& key) {
  if (!built.object || built.version != version) {
    if (scheme == Scheme::kOaepSha1) {
      built.object = std::make_unique<Oaep>(key);
    } else {
      built.object = std::make_unique<Pkcs>(key);
    }
    built.version = version;
  }
  return *built.object;
}

// The checks of every chunked call, in the frame's order; `outputBound` gives the most the
// call may hand back. It is worked out only for a modulus that is not too short: with no
// plaintext byte per chunk it would divide by zero.
using Bound = std::uint64_t (Chunking::*)(std::uint32_t) const noexcept;
frame::ArgumentChecks ChunkChecks(const Chunking& sizes, const char* data, char** output, unsigned int length,
                                  Bound outputBound) {
  frame::ArgumentChecks checks;
  checks.invalidParam = frame::AnyNull(data, output) || length == 0;
  checks.invalidSize = sizes.TooShort() || sizes.TooLong() || frame::ExceedsOutputLimit((sizes.*outputBound)(length));
  return checks;
}

}  // namespace

const CryptoPP::PK_Encryptor& ChunkedRsa::EncryptorFor(Scheme scheme) {
  return Current<CryptoPP::RSAES_OAEP_SHA_Encryptor, CryptoPP::RSAES_PKCS1v15_Encryptor>(
      encryptors_[Index(scheme)], scheme, key_.Version(), key_.PublicKey());
}

const CryptoPP::PK_Decryptor& ChunkedRsa::DecryptorFor(Scheme scheme) {
  // First: working out the factors changes the key version.
  const CryptoPP::InvertibleRSAFunction& privateKey = key_.PrivateKey();
  return Current<CryptoPP::RSAES_OAEP_SHA_Decryptor, CryptoPP::RSAES_PKCS1v15_Decryptor>(
      decryptors_[Index(scheme)], scheme, key_.Version(), privateKey);
}

int ChunkedRsa::Encrypt(Scheme scheme, const char* data, unsigned int length, char** output, unsigned int& outputLength,
                        unsigned int& fillerCount) {
  const Chunking sizes(scheme, key_.Modulus().ByteCount());
  const frame::ArgumentChecks checks = ChunkChecks(sizes, data, output, length, &Chunking::CipherLength);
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

int ChunkedRsa::Decrypt(Scheme scheme, const char* data, unsigned int length, unsigned int fillerCount, char** output,
                        unsigned int& outputLength) {
  const Chunking sizes(scheme, key_.Modulus().ByteCount());
  // c·k stays below c·m and so within 32 bits for any length; the size test is a safeguard.
  frame::ArgumentChecks checks = ChunkChecks(sizes, data, output, length, &Chunking::Capacity);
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
  const frame::ArgumentChecks checks = ChunkChecks(sizes, data, output, length, &Chunking::Capacity);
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
