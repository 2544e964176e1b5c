// What the cipher stream tests share: the ways of cutting a message, a driver that feeds
// the pieces to a stream into buffers of exactly the promised size, and the one-shot calls
// the streams must reproduce, all returning one comparable outcome.
#pragma once

#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <zelencrypt/CZelAESStream.h>
#include <zelencrypt/CZelDESStream.h>

#include "digest/StreamSplits.h"
#include "support/Families.h"
#include "support/TestSupport.h"
#include "zel_deployment_settings.h"

namespace zeltest {

// Piece lengths with a fixed seed, empty pieces among them.
inline std::vector<std::size_t> RandomPieces() {
  std::mt19937 random(20270103);
  std::vector<std::size_t> pieces(64);
  for (auto& n : pieces) n = random() % 41;
  return pieces;
}

// One piece; every byte alone; empty pieces in between; cuts around a block edge; an 8-byte
// rhythm (DES blocks); random cuts.
inline const std::vector<Split>& CipherCuts() {
  static const std::vector<Split> cuts = {
      {"Whole", {}},
      {"SingleBytes", {1}},
      {"EmptyBetween", {0, 7, 0, 0, 13}},
      {"At15", {15}},
      {"At16", {16}},
      {"At17", {17}},
      {"Around16", {15, 1, 17, 16}},
      {"DesBlocks", {8, 3, 5}},
      {"Random", RandomPieces()},
  };
  return cuts;
}

// 0 to 3 blocks + 1, and one long message.
inline std::vector<std::size_t> CipherStreamLengths() {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 49; ++n) lengths.push_back(n);
  lengths.push_back(1000);
  return lengths;
}

// A result code and, on RESULT_OK, the bytes and the filler count.
struct Outcome {
  int result = RESULT_OK;
  std::string hex;
  std::size_t filler = 0;
  bool operator==(const Outcome& o) const { return result == o.result && hex == o.hex && filler == o.filler; }
};

inline std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "{result " << o.result << ", filler " << o.filler << ", " << o.hex << "}";
}

inline Outcome Refused(int result) { return {result, "", 0}; }

// Feeds `message` cut by `cut` to an instance (Update and Final as the classes have them),
// each update into a buffer of exactly length + 15 bytes and Final into one of 16, so that
// AddressSanitizer sees a write past what the header promises.
template <typename Stream>
Outcome Drive(Stream& s, const Split& cut, const Bytes& message, std::size_t updateSlack = 15,
              std::size_t finalRoom = 16) {
  Bytes out;
  int result = RESULT_OK;
  FeedPieces(cut, message, [&](const char* piece, std::size_t n) {
    if (result != RESULT_OK) return;
    Bytes room(n + updateSlack);
    std::size_t written = ~std::size_t{0};
    result = s.Update(piece, n, room.empty() ? nullptr : room.data(), room.size(), written);
    if (result == RESULT_OK) out.insert(out.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(written));
  });
  std::size_t filler = 0;
  if (result == RESULT_OK) {
    Bytes room(finalRoom);
    std::size_t written = 0;
    result = s.Final(room.data(), room.size(), written, filler);
    if (result == RESULT_OK) out.insert(out.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(written));
  }
  if (result != RESULT_OK) return Refused(result);
  return {RESULT_OK, ToHex(out), filler};
}

inline const char* DefaultAesKey() { return reinterpret_cast<const char*>(zel::settings::kDefaultAesKey); }
inline const char* DefaultDesKey() { return reinterpret_cast<const char*>(zel::settings::kDefaultDesKey); }

// The one-shot calls take no null data, even for an empty message.
inline const char* DataOf(const Bytes& b) {
  static const char kNothing = 0;
  return b.empty() ? &kNothing : b.data();
}

// Whether a stream decrypts exactly: ECB and CBC under a padding that records the length
// (every value outside 0..4 behaves as AES_DEFAULT_PADDING).
inline bool ExactDecryption(const AesMode& m, int padding) {
  return m.blockMode && padding != AES_NO_PADDING && padding != AES_ZEROS_PADDING;
}

inline Outcome OneShotAesEncrypt(const AesMode& m, int padding, const char* key, const Bytes& message) {
  Output out;
  unsigned int length = 0, filler = 0;
  const int r = m.cipher(DataOf(message), static_cast<unsigned int>(message.size()), Padding(padding), key, out.slot(),
                         length, filler);
  if (r != RESULT_OK) return Refused(r);
  return {RESULT_OK, ToHex(out.get(), length), filler};
}

// What a decrypting stream given `filler` must give: InvCipher's output, and in the exact
// case InvCipherExact's, with a count that contradicts the padding refused.
inline Outcome OneShotAesDecrypt(const AesMode& m, int padding, const char* key, const Bytes& cipher,
                                 std::size_t filler) {
  Output out;
  unsigned int length = 0;
  const auto n = static_cast<unsigned int>(cipher.size());
  if (ExactDecryption(m, padding)) {
    const int r = m.invCipherExact(DataOf(cipher), n, Padding(padding), key, out.slot(), length);
    if (r != RESULT_OK) return Refused(r);
    const std::size_t removed = cipher.size() - length;
    if (filler != 0 && filler != removed) return Refused(RESULT_NOT_BLOCK_ALIGNED);
    return {RESULT_OK, ToHex(out.get(), length), removed};
  }
  const int r =
      m.invCipher(DataOf(cipher), n, static_cast<unsigned int>(filler), Padding(padding), key, out.slot(), length);
  if (r != RESULT_OK) return Refused(r);
  return {RESULT_OK, ToHex(out.get(), length), filler};
}

inline Outcome OneShotDesEncrypt(const DesVariant& v, const char* key, const Bytes& message) {
  Output out;
  unsigned int length = 0, filler = 0;
  const int r = v.cipher(DataOf(message), static_cast<unsigned int>(message.size()), key, out.slot(), length, filler);
  if (r != RESULT_OK) return Refused(r);
  return {RESULT_OK, ToHex(out.get(), length), filler};
}

inline Outcome OneShotDesDecrypt(const DesVariant& v, const char* key, const Bytes& cipher, std::size_t filler) {
  Output out;
  unsigned int length = 0;
  const int r = v.invCipher(DataOf(cipher), static_cast<unsigned int>(cipher.size()), static_cast<unsigned int>(filler),
                            key, out.slot(), length);
  if (r != RESULT_OK) return Refused(r);
  return {RESULT_OK, ToHex(out.get(), length), filler};
}

// A stream made with the explicit key, or with the keyless overload when `key` is null.
inline Outcome AesStream(CipherDirection d, const AesMode& m, int padding, const char* key, std::size_t filler,
                         const Split& cut, const Bytes& message) {
  CZelAESStream* s = nullptr;
  const int r = key != nullptr ? CZelAESStream::CreateInstance(d, m.streamMode, Padding(padding), key, filler, &s)
                               : CZelAESStream::CreateInstance(d, m.streamMode, Padding(padding), filler, &s);
  if (r != RESULT_OK) return Refused(r);
  const Outcome o = Drive(*s, cut, message);
  CZelAESStream::FreeInstance(&s);
  return o;
}

inline Outcome DesStream(CipherDirection d, const DesVariant& v, const char* key, std::size_t filler, const Split& cut,
                         const Bytes& message) {
  CZelDESStream* s = nullptr;
  const int r = key != nullptr ? CZelDESStream::CreateInstance(d, v.streamVariant, key, filler, &s)
                               : CZelDESStream::CreateInstance(d, v.streamVariant, filler, &s);
  if (r != RESULT_OK) return Refused(r);
  const Outcome o = Drive(*s, cut, message, 7, 15);
  CZelDESStream::FreeInstance(&s);
  return o;
}

inline Bytes FromOutcome(const Outcome& o) { return FromHex(o.hex); }

}  // namespace zeltest
