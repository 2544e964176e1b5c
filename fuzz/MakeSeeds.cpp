// Writes the seed corpora under fuzz/corpus/ from the published vectors the tests use
// (tests/data, compiled in), plus the bad inputs around them. The files are committed; run
// this again only to change them:
//
//   zel_make_seeds --write fuzz/corpus    write every seed (other files are left alone)
//   zel_make_seeds --check fuzz/corpus    compare every seed with the committed one
//
// The ciphertexts derived from the vectors come from Crypto++.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <cryptopp/aes.h>
#include <cryptopp/integer.h>
#include <cryptopp/modes.h>
#include <cryptopp/nbtheory.h>

#include "Embedded.h"
#include "FileTest.h"
#include "Wycheproof.h"

namespace {

using Bytes = std::string;  // raw bytes
using zel::vectors::Case;

// target/name -> content
std::map<std::string, Bytes> gSeeds;

// Files one seed under "target/name". A second seed with the same target and name silently
// replaces the first, so names must be unique within a target. The target itself must hold no
// slash, because WriteAll creates the folder from the text before the first one.
void Write(const std::string& target, const std::string& name, const Bytes& data) {
  gSeeds[target + "/" + name] = data;
}

// Parses one compiled-in vector file into its cases. The vector is returned by value, so a
// range-for over the call keeps it alive for the whole loop, while code that needs a Case after
// that must store the vector first, as ReadSp80038a does.
std::vector<Case> CasesOf(const char* file) {
  return zel::vectors::ReadCases(zel::vectors::RequireEmbedded(file), file);
}

// Copies a decoded field into a std::string, so that seeds can be put together with + and cut with
// substr; zero bytes inside survive because the range constructor does not stop at them.
Bytes BytesOf(Case& c, const char* key) {
  const auto b = c.GetBytes<char>(key);
  return Bytes(b.begin(), b.end());
}

// Takes ints so that callers can combine selector bits without casts. Each value keeps its low
// eight bits, so 0xFF becomes the byte FF even where char is signed.
Bytes U8(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

Bytes Zeros(std::size_t n) { return Bytes(n, '\0'); }

// Most significant byte first, the order Input::U32 reads: 0x101 becomes 00 00 01 01.
Bytes Be32(std::uint32_t v) {
  return U8({static_cast<int>(v >> 24 & 0xFF), static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 8 & 0xFF),
             static_cast<int>(v & 0xFF)});
}

Bytes Repeat(const Bytes& b, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out += b;
  return out;
}

// ---- the targets' parameter readers (FuzzSupport.h) ----------------------------------------

// Selector bytes of PaddingValue for the padding values the seeds use.
int PaddingIndex(const std::string& value) {
  // These positions mirror PaddingValue, which takes the byte modulo the count of named and
  // out-of-range values. They hold while kAesPaddings lists five values in the order 0 to 4: "7"
  // is then 6, the five named ones followed by index 1 of kOutOfRange. A change to either table
  // there needs the same change here.
  static const std::map<std::string, int> kIndex = {{"0", 0}, {"1", 1}, {"2", 2},  {"3", 3},       {"4", 4},
                                                    {"5", 5}, {"7", 6}, {"-1", 7}, {"INT_MIN", 8}, {"INT_MAX", 9}};
  // at() throws on a value without an entry, so a mistyped padding ends the run instead of quietly
  // selecting padding 0.
  return kIndex.at(value);
}

// FillerChoice's named selectors, in order.
const char* const kFillerNames[] = {"zero", "one", "block", "block+1", "length", "length+1", "UINT_MAX"};

// Selector 9 falls to the default case of FillerChoice::Resolve, which returns the raw number
// unchanged. FillerRaw(12) is 09 00 00 00 0C.
Bytes FillerRaw(std::uint32_t value) { return U8({9}) + Be32(value); }

// The index in kFillerNames is the selector byte itself, so the order of that array must follow
// the cases of Resolve. The four zero bytes are needed although these selectors ignore them:
// FillerChoice reads its raw number in every case, and without them it would eat the first four
// bytes of whatever follows.
Bytes FillerNamed(const std::string& name) {
  for (int i = 0; i < 7; ++i)
    if (name == kFillerNames[i]) return U8({i}) + Zeros(4);
  // Reached when no name matched; a misspelt name must not turn into some other valid selector.
  throw zel::vectors::VectorError("no filler selector " + name);
}

// ---- AES ------------------------------------------------------------------------------------

const char* const kModes[] = {"ecb", "cbc", "cfb", "ofb"};

// The position in kModes doubles as the low two bits of the AES selector bytes, so the array's
// order is part of the seed format.
int ModeIndex(const std::string& mode) {
  for (int i = 0; i < 4; ++i)
    if (mode == kModes[i]) return i;
  throw zel::vectors::VectorError("no mode " + mode);
}

// The shared material for the AES seeds. Other targets borrow from it too: the DES stream key and
// several plain data blocks are cut from `plain`.
struct Sp80038a {
  Bytes key, iv, plain;
};

// Key, IV and the four plaintext blocks of SP 800-38A, from its CBC file.
Sp80038a ReadSp80038a() {
  // Kept in a named vector because `c` below refers into it. Only the first case is used, and
  // at(0) throws if the file yields none.
  std::vector<Case> cases = CasesOf("aes/sp800-38a-cbc.rsp");
  Case& c = cases.at(0);
  return {BytesOf(c, "KEY"), BytesOf(c, "IV"), BytesOf(c, "PLAINTEXT")};
}

// Reads the file on the first call and keeps the result for the rest of the run. The returned
// reference stays valid, which lets Aes hold a raw pointer to the IV.
const Sp80038a& Sp() {
  static const Sp80038a sp = ReadSp80038a();
  return sp;
}

// Processes the whole input in one call and returns exactly as many bytes as it got; no padding is
// added here. ECB and CBC therefore need a multiple of 16 bytes, which callers ensure with Pad or
// by cutting whole blocks, while CFB and OFB are also given 5 bytes. The forwarding reference lets
// Aes pass a temporary cipher object.
template <typename Encryption>
Bytes Run(Encryption&& e, const Bytes& data) {
  Bytes out(data.size(), '\0');
  // Empty input skips the cipher call and comes back empty.
  if (!data.empty()) {
    e.ProcessData(reinterpret_cast<CryptoPP::byte*>(&out[0]), reinterpret_cast<const CryptoPP::byte*>(data.data()),
                  data.size());
  }
  return out;
}

// AES-128 encryption without padding, under the SP 800-38A IV (CFB with 128-bit feedback).
Bytes Aes(const std::string& mode, const Bytes& key, const Bytes& data) {
  const auto* k = reinterpret_cast<const CryptoPP::byte*>(key.data());
  const auto* iv = reinterpret_cast<const CryptoPP::byte*>(Sp().iv.data());
  if (mode == "ecb") return Run(CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption(k, key.size()), data);
  if (mode == "cbc") return Run(CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption(k, key.size(), iv), data);
  if (mode == "cfb") return Run(CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption(k, key.size(), iv), data);
  // OFB is what remains after the three comparisons, so an unknown mode name is not reported here,
  // unlike in ModeIndex.
  return Run(CryptoPP::OFB_Mode<CryptoPP::AES>::Encryption(k, key.size(), iv), data);
}

// Most seeds use the SP 800-38A key, the same one that AesDecryptSeed writes into the seed, so
// that the ciphertext and the key beside it match.
Bytes Aes(const std::string& mode, const Bytes& data) { return Aes(mode, Sp().key, data); }

// Pads by scheme name. For 20 bytes the tail is 4: "pkcs" adds twelve bytes of 0x0C, "zeros"
// twelve zero bytes, and "one-and-zeros" 0x80 and eleven zeros. For a whole number of blocks,
// "pkcs" and "one-and-zeros" add a full block of 16 while "zeros" adds nothing. Any other name,
// such as "none", returns the data as it is.
Bytes Pad(const std::string& scheme, const Bytes& data) {
  const std::size_t tail = data.size() % 16;
  if (scheme == "pkcs") return data + Bytes(16 - tail, static_cast<char>(16 - tail));
  if (scheme == "zeros") return tail ? data + Zeros(16 - tail) : data;
  if (scheme == "one-and-zeros") return data + U8({0x80}) + Zeros(15 - tail);
  return data;
}

// Lays out one AES decryption seed: mode and key flag, padding selector, null-argument selector,
// five filler bytes, 16 key bytes, ciphertext. A CBC seed with padding "2" and FillerRaw(12)
// starts 05 02 00 09 00 00 00 0C. `null` uses the numbers of NullArgument: 1 data, 2 output, 3
// key.
Bytes AesDecryptSeed(const std::string& mode, const std::string& padding, const Bytes& filler, const Bytes& cipher,
                     int null = 0, bool keyless = false) {
  // Bit 4 marks an explicit key. A keyless seed only drops that bit; the key bytes stay in place
  // behind the filler.
  const int selector = ModeIndex(mode) | (keyless ? 0 : 4);
  return U8({selector, PaddingIndex(padding), null}) + filler + Sp().key + cipher;
}

// Works on a copy, so the caller's ciphertext can be reused. `fromEnd` counts from 1, the last
// byte, and must lie between 1 and b.size().
Bytes Flipped(Bytes b, std::size_t fromEnd, int mask) {
  b[b.size() - fromEnd] = static_cast<char>(b[b.size() - fromEnd] ^ mask);
  return b;
}

void AesSeeds() {
  const Bytes& plain = Sp().plain;
  std::map<std::string, Bytes> sp;
  for (const char* m : kModes) sp[m] = Aes(m, plain);
  std::string t = "aes_decrypt_fuzzer";
  for (const char* m : kModes)
    Write(t, std::string("sp800-38a-") + m, AesDecryptSeed(m, "0", FillerNamed("zero"), sp[m]));
  // One block and four bytes, so every scheme used below has to add 12 bytes to reach 32.
  const Bytes msg = plain.substr(0, 20);
  // Copying each literal into a std::string is what lets the names below be built with +.
  for (const std::string m : {"ecb", "cbc"}) {
    for (const auto& [scheme, value] :
         {std::pair<std::string, std::string>{"pkcs", "2"}, {"zeros", "1"}, {"one-and-zeros", "3"}}) {
      const Bytes ct = Aes(m, Pad(scheme, msg));
      // The filler count equals the bytes Pad added: 32 - 20 = 12.
      const Bytes filler = FillerRaw(static_cast<std::uint32_t>(ct.size() - 20));
      Write(t, m + "-" + scheme + "-20", AesDecryptSeed(m, value, filler, ct));
      // A flipped bit in the last block: padding checks meet a garbled ending.
      Write(t, m + "-" + scheme + "-20-flipped", AesDecryptSeed(m, value, filler, Flipped(ct, 1, 0x01)));
    }
    for (const std::string value : {"0", "4"}) {  // the flipped last block under the other two values
      // Value "0" gets the 32 bytes unpadded and filler 0. Value "4" gets PKCS padding, which adds
      // a whole block to aligned data, so its ciphertext is 48 bytes and its filler 16.
      const Bytes ct = Aes(m, Pad(value == "4" ? "pkcs" : "none", plain.substr(0, 32)));
      Write(t, m + "-padding" + value + "-flipped",
            AesDecryptSeed(m, value, FillerRaw(value == "4" ? 16 : 0), Flipped(ct, 3, 0x10)));
    }
    Write(t, m + "-pkcs-whole-block",
          AesDecryptSeed(m, "2", FillerNamed("block"), Aes(m, Pad("pkcs", plain.substr(0, 16)))));
    // The ciphertext is still made under the SP 800-38A key; the seed differs from a keyed one
    // only in the missing bit 4 of the selector.
    Write(t, m + "-default-keyless", AesDecryptSeed(m, "4", FillerRaw(12), Aes(m, Pad("pkcs", msg)), 0, true));
  }
  for (const std::string m : {"cfb", "ofb"}) {
    // Five encrypted bytes brought up to one block by zeros that are added after the encryption,
    // so they are not keystream output. The filler count of 11 names exactly those zeros.
    const Bytes ct = Aes(m, plain.substr(0, 5)) + Zeros(11);
    Write(t, m + "-default-5", AesDecryptSeed(m, "4", FillerRaw(11), ct));
    Write(t, m + "-none-5", AesDecryptSeed(m, "0", FillerNamed("zero"), Aes(m, plain.substr(0, 5))));
    Write(t, m + "-pkcs-refused", AesDecryptSeed(m, "2", FillerRaw(11), ct));
    Bytes bad = ct;
    // Index 4 is the last of the five real bytes; the zeros behind it stay unchanged.
    bad[4] = static_cast<char>(bad[4] ^ 0x01);
    Write(t, m + "-default-5-flipped", AesDecryptSeed(m, "4", FillerRaw(11), bad));
  }
  // The named bad inputs: lengths 0, 1 and 17, out-of-range padding values, filler counts
  // at every boundary, null arguments.
  Write(t, "empty-ecb-none", AesDecryptSeed("ecb", "0", FillerNamed("zero"), ""));
  Write(t, "empty-cbc-pkcs", AesDecryptSeed("cbc", "2", FillerNamed("zero"), ""));
  Write(t, "one-byte-ecb", AesDecryptSeed("ecb", "2", FillerNamed("zero"), U8({1})));
  Write(t, "one-byte-ofb", AesDecryptSeed("ofb", "0", FillerNamed("one"), U8({1})));
  Write(t, "unaligned-17-cbc", AesDecryptSeed("cbc", "2", FillerNamed("zero"), sp["cbc"].substr(0, 17)));
  // Against 32 bytes and a block of 16, Resolve turns these names into 0, 1, 16, 17, 32, 33 and
  // UINT_MAX, so each limit is met both exactly and one above.
  for (const char* name : kFillerNames) {
    Write(t, std::string("filler-") + name + "-ecb",
          AesDecryptSeed("ecb", "1", FillerNamed(name), sp["ecb"].substr(0, 32)));
  }
  // The exact operations: a lone CBC block chains to the IV; a block of padding alone
  // decrypts to nothing; a padding block behind data under one-and-zeros.
  Write(t, "exact-cbc-one-block", AesDecryptSeed("cbc", "2", FillerRaw(11), Aes("cbc", Pad("pkcs", msg.substr(0, 5)))));
  // Padding an empty message gives sixteen bytes of 0x10, so the filler count covers the entire
  // ciphertext.
  Write(t, "exact-ecb-padding-only", AesDecryptSeed("ecb", "4", FillerNamed("block"), Aes("ecb", Pad("pkcs", ""))));
  Write(t, "exact-cbc-one-and-zeros-32",
        AesDecryptSeed("cbc", "3", FillerNamed("block"), Aes("cbc", Pad("one-and-zeros", plain.substr(0, 32)))));
  // The ciphertext and its filler count of 12 are well formed, which leaves the padding value as
  // the only thing out of range.
  for (const std::string value : {"5", "7", "-1", "INT_MIN"}) {
    Write(t, "padding-" + value + "-cbc", AesDecryptSeed("cbc", value, FillerRaw(12), Aes("cbc", Pad("pkcs", msg))));
  }
  // The first pair is spelt out in full so that the element type of the list can be deduced; the
  // others convert to it. The data is one whole block with filler 0, so the null argument is the
  // only irregular part.
  for (const auto& [null, what] : {std::pair<int, const char*>{1, "data"}, {2, "output"}, {3, "key"}}) {
    Write(t, std::string("null-") + what,
          AesDecryptSeed("ecb", "0", FillerNamed("zero"), sp["ecb"].substr(0, 16), null));
  }

  // This target's seeds are shorter: mode and key flag, padding selector, key, plaintext, with
  // neither a null selector nor filler bytes.
  t = "aes_openssl_diff_fuzzer";
  for (const std::string m : kModes) {
    // Each pair is a padding value and a plaintext length. The lengths sit at and around the block
    // size: 15, 16 and 17, with 1 and 64 as the far ends.
    for (const auto& [value, n] : {std::pair<std::string, std::size_t>{"0", 16},
                                   {"0", 17},
                                   {"0", 64},
                                   {"2", 17},
                                   {"1", 16},
                                   {"3", 15},
                                   {"-1", 1}}) {
      Write(t, m + "-padding" + value + "-" + std::to_string(n),
            U8({ModeIndex(m) | 4, PaddingIndex(value)}) + Sp().key + plain.substr(0, n));
    }
    Write(t, m + "-keyless", U8({ModeIndex(m)}) + plain.substr(0, 20));
  }
}

// ---- DES ------------------------------------------------------------------------------------

void DesSeeds() {
  // The one-block examples: (variant, key, ciphertext), variant 0, 1, 2 for one DES key,
  // two-key and three-key triple DES.
  struct Vector {
    // Index into `names` and the base of the selector byte, so it has to stay within 0 to 2.
    int variant;
    Bytes key, cipher;
  };
  std::vector<Vector> vectors;
  for (Case& c : CasesOf("des/des-tdes-examples.rsp")) {
    // The field is still hex text here, so 16 characters are 8 bytes, one DES block. Longer
    // examples are left out.
    if (c.Peek("CIPHERTEXT").size() != 16) continue;
    if (c.Has("KEYs")) {
      // The order of these tests matters: a case with KEYs is single DES, and of the rest, a
      // missing KEY3 means two keys. The key parts are joined in order, giving keys of 8, 16 or 24
      // bytes.
      vectors.push_back({0, BytesOf(c, "KEYs"), BytesOf(c, "CIPHERTEXT")});
    } else if (!c.Has("KEY3")) {
      vectors.push_back({1, BytesOf(c, "KEY1") + BytesOf(c, "KEY2"), BytesOf(c, "CIPHERTEXT")});
    } else {
      vectors.push_back({2, BytesOf(c, "KEY1") + BytesOf(c, "KEY2") + BytesOf(c, "KEY3"), BytesOf(c, "CIPHERTEXT")});
    }
  }
  const std::string t = "des_decrypt_fuzzer";
  const char* const names[] = {"des", "des2", "des3"};
  const auto seed = [](int variant, const Bytes& key, const Bytes& ct, const Bytes& filler, int null = 0,
                       bool keyless = false) {
    // Here the key flag is an offset rather than a bit: selectors 0 to 2 are keyless and 3 to 5
    // carry a key, so keyed three-key triple DES is 5. A keyless seed passes an empty key and so
    // has no key bytes at all.
    return U8({variant + (keyless ? 0 : 3), null}) + filler + key + ct;
  };
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    const Vector& v = vectors[i];
    Write(t, std::string("fips-") + names[v.variant] + "-" + std::to_string(i),
          seed(v.variant, v.key, v.cipher, FillerNamed("zero")));
  }
  // The fourth one-block example serves as a three-key case, so its key must be 24 bytes long; its
  // first 8 and 16 bytes also stand in as single and two-key keys. Reordering the vector file can
  // break this. `two` is the same block twice, 16 bytes.
  const Bytes k3 = vectors.at(3).key, two = Repeat(vectors.at(3).cipher, 2);
  // One below, at and one above the block size of 8, then the full 16 bytes of data.
  for (int f : {7, 8, 9, 16}) Write(t, "des3-filler" + std::to_string(f), seed(2, k3, two, FillerRaw(f)));
  for (const std::string name : {"length", "length+1", "UINT_MAX"}) {
    Write(t, "des3-filler-" + name, seed(2, k3, two, FillerNamed(name)));
  }
  Write(t, "empty", seed(0, k3.substr(0, 8), "", FillerNamed("zero")));
  Write(t, "empty-filler1", seed(0, k3.substr(0, 8), "", FillerNamed("one")));
  Write(t, "one-byte", seed(1, k3.substr(0, 16), U8({1}), FillerNamed("zero")));
  // Two blocks and one extra byte, 17 in all, so the length is not a multiple of 8.
  Write(t, "nine-bytes", seed(2, k3, two + U8({1}), FillerRaw(7)));
  Write(t, "keyless-des2", seed(1, "", two, FillerNamed("zero"), 0, true));
  for (const auto& [null, what] : {std::pair<int, const char*>{1, "data"}, {2, "output"}, {3, "key"}}) {
    Write(t, std::string("null-") + what, seed(0, k3.substr(0, 8), two, FillerNamed("zero"), null));
  }
}

// ---- digests, CRC ---------------------------------------------------------------------------

void DigestSeeds() {
  // RFC 1321's test suite, then the further messages of FIPS 180's examples, and the
  // lengths where the padding changes.
  std::vector<Bytes> messages;
  for (const char* file : {"digest/md5-rfc1321.rsp", "digest/sha1-fips180.rsp"}) {
    for (Case& c : CasesOf(file)) {
      // An entry with Len 0 is the empty message whatever its Msg field holds, so that field is
      // not decoded.
      const Bytes msg = c.Peek("Len") == "0" ? Bytes() : BytesOf(c, "Msg");
      bool seen = false;
      // A message that occurs in both files gets a single seed. The linear search keeps the order
      // of first appearance, which the seed numbers depend on; inserting a message earlier renames
      // the later ones.
      for (const Bytes& m : messages) seen = seen || m == msg;
      if (!seen) messages.push_back(msg);
    }
  }
  const std::string t = "digest_openssl_diff_fuzzer";
  for (std::size_t i = 0; i < messages.size(); ++i) Write(t, "published-" + std::to_string(i), messages[i]);
  // Both digests append one marker byte and an eight-byte length. 55 + 9 = 64 still fits one block
  // and 56 spills into a second; 119 + 9 = 128 and 120 do the same one block later. 63 and 64 are
  // the edges of the block itself.
  for (int n : {55, 56, 63, 64, 119, 120}) Write(t, "length-" + std::to_string(n), Bytes(n, 'a'));
}

void CrcSeeds() {
  std::vector<Case> cases = CasesOf("crc/crc16-xmodem.txt");
  const Bytes check = BytesOf(cases.at(0), "MSG");
  const std::string t = "crc16_diff_fuzzer";
  // Two big-endian numbers, start and end of the range, then the data they refer to.
  const auto seed = [](std::uint32_t start, std::uint32_t end, const Bytes& data) {
    return Be32(start) + Be32(end) + data;
  };
  const auto end = static_cast<std::uint32_t>(check.size());
  Write(t, "check-value", seed(0, end, check));
  Write(t, "inner-range", seed(2, end, check));
  // The same two bounds as the inner range, swapped.
  Write(t, "start-after-end", seed(end, 2, check));
  Write(t, "one-zero-byte", seed(0, 1, Zeros(1)));
  Bytes high, longer;
  // 0x80 to 0xBF, 64 bytes that all have the top bit set, which matches the end of 64 given below.
  for (int i = 0x80; i < 0xC0; ++i) high.push_back(static_cast<char>(i));
  // The product is taken before the mask, so the values step by 7 and wrap at 256. The range 3 to
  // 1000 then leaves bytes unused at both ends of the 1024.
  for (int i = 0; i < 1024; ++i) longer.push_back(static_cast<char>(i * 7 & 0xFF));
  Write(t, "high-bytes", seed(0, 64, high));
  Write(t, "long", seed(3, 1000, longer));
}

// ---- AES-128 engine -------------------------------------------------------------------------

void Aes128Seeds() {
  // FIPS-197 Appendix B and C.1, in the file's order.
  std::vector<Case> fips = CasesOf("aes/fips197.rsp");
  const char* const names[] = {"appendix-b", "appendix-c1"};
  const Bytes& plain = Sp().plain;
  // The second byte is the key length plus one: 16 is written as 17 and an empty key as 1. That
  // keeps 0 free for the seeds below that write their header by hand.
  const auto seed = [](int keyLength, const Bytes& key, const Bytes& data, int selector = 3) {
    return U8({selector, keyLength + 1}) + key + data;
  };
  // Both targets share one seed layout and one list of names. Only the FIPS-197 data differs: the
  // inverse cipher gets the ciphertext, the other target the plaintext.
  for (const auto& [target, inverse] :
       {std::pair<std::string, bool>{"aes128_invcipher_fuzzer", true}, {"aes128_engine_diff_fuzzer", false}}) {
    for (std::size_t i = 0; i < 2; ++i) {
      Case& c = fips.at(i);
      Write(target, std::string("fips197-") + names[i],
            seed(16, BytesOf(c, "KEY"), BytesOf(c, inverse ? "CIPHERTEXT" : "PLAINTEXT")));
    }
    const Bytes k = BytesOf(fips.at(1), "KEY"), block = plain.substr(0, 16);
    Write(target, "key-5-bytes", seed(5, k.substr(0, 5), block));
    // A 16-byte key with four more bytes, so the stated length of 20 is backed by real data.
    Write(target, "key-20-bytes", seed(20, k + U8({0xaa, 0xbb, 0xcc, 0xdd}), block));
    Write(target, "key-length-0", seed(0, "", block));
    Write(target, "key-length-negative", U8({3, 0}) + block);
    Write(target, "key-length-wild", U8({2, 0}) + Be32(0x7FFFFFFF) + k + k + block);
    Write(target, "negative-length", seed(16, k, block, 1));
    Write(target, "keyless", U8({0, 0}) + plain);
    // The longest is 147 bytes, nine blocks and three bytes. Three copies of the 64-byte plaintext
    // make 192, enough for substr to deliver each length in full.
    for (std::size_t n : {0, 1, 15, 17, 16 * 9 + 3}) {  // partial blocks and every group of the bitsliced path
      Write(target, "length-" + std::to_string(n), seed(16, k, Repeat(plain, 3).substr(0, n)));
    }
  }
}

// ---- Base64 ---------------------------------------------------------------------------------

void Base64Seeds() {
  // RFC 4648 section 10, then the bad texts: "=" inside, a lone "=", four of them, bytes
  // above 0x7F, a zero byte inside, line breaks, missing padding.
  std::vector<Bytes> raw, text;
  // Fills both vectors in step: text[i] is the encoding of raw[i].
  for (Case& c : CasesOf("base64/rfc4648.txt")) {
    raw.push_back(BytesOf(c, "PLAIN"));
    text.push_back(c.Get("ENCODED"));
  }
  // Texts with irregular content, each kept as raw bytes. The one with a zero byte inside states
  // its length, since construction from a plain literal would stop at that byte and leave "Zm".
  const std::pair<const char*, Bytes> bad[] = {{"equals-inside", "Zm=v"},
                                               {"equals-then-data", "Zg=A"},
                                               {"lone-equals", "="},
                                               {"four-equals", "===="},
                                               {"three-equals", "Z==="},
                                               {"non-ascii", "Zm\xc3\xa9v"},
                                               {"zero-byte-inside", Bytes("Zm\0v", 4)},
                                               {"line-breaks", "QUJDRA==\r\n"},
                                               {"unpadded", "QUJDREVGQQ"},
                                               {"one-char", "Q"},
                                               {"url-alphabet", "-_-_"}};
  std::string t = "base64_decode_fuzzer";
  // Two selector bytes come before the text. Ordinary seeds use 1 and 0; the capacity seeds below
  // vary the second byte and "length-above-int-max" the first.
  for (std::size_t i = 0; i < text.size(); ++i) Write(t, "rfc4648-" + std::to_string(i), U8({1, 0}) + text[i]);
  for (const auto& [name, value] : bad) Write(t, name, U8({1, 0}) + value);
  Write(t, "capacity-short", U8({1, 1}) + text.back());
  Write(t, "capacity-zero", U8({1, 2}) + text.back());
  Write(t, "capacity-large", U8({1, 3 + 5 * 20}) + text.back());
  Write(t, "length-above-int-max", U8({0xFF, 0}) + text.back());
  t = "base64_openssl_diff_fuzzer";
  for (std::size_t i = 0; i < raw.size(); ++i) Write(t, "rfc4648-bytes-" + std::to_string(i), raw[i]);
  // Starts at the second text but numbers from 0, so rfc4648-text-0 holds text[1], the encoding of
  // the input in rfc4648-bytes-1.
  for (std::size_t i = 1; i < text.size(); ++i) Write(t, "rfc4648-text-" + std::to_string(i - 1), text[i]);
  Bytes all;
  // Each byte value once, in order, so that no input byte is left out.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  Write(t, "all-bytes", all);
}

// ---- RSA ------------------------------------------------------------------------------------

Bytes Encoded(const CryptoPP::Integer& x, std::size_t length) {
  // Encode writes big-endian and fills with zeros on the left, so a small number still takes the
  // full `length`. RSA blocks need this, since a result with a leading zero byte would otherwise
  // come out short.
  Bytes out(length, '\0');
  x.Encode(reinterpret_cast<CryptoPP::byte*>(&out[0]), length);
  return out;
}

// Crypto++ reads the radix from the end of the text; without the "h" the digits would not be taken
// as hex.
CryptoPP::Integer FromHexText(const std::string& hex) { return CryptoPP::Integer((hex + "h").c_str()); }

// The decryption target's seeds: Wycheproof's ciphertexts, PKCS #1 v1.5 blocks made under
// the same key (`group`'s, with modulus n and public exponent e), and the bad lengths.
void RsaDecryptSeeds(const nlohmann::json& group, const CryptoPP::Integer& n, const CryptoPP::Integer& e) {
  // The modulus length in bytes, 2048 / 8. All block sizes and capacities below follow from it.
  const std::size_t m = 256;
  // EME-PKCS1-v1_5 with a fixed nonzero filler, so the seeds do not change between runs.
  const auto pkcs1 = [&](const Bytes& message) {
    // Builds 00 02, filler, 00, message: 2 + (253 - length) + 1 + length = 256 bytes. The message
    // may be at most 245 bytes, which leaves the eight filler bytes the scheme requires; above 253
    // the unsigned loop bound would wrap around.
    Bytes block = U8({0, 2});
    // The modulo gives 0 to 254 and the + 1 moves it to 1 to 255, starting 1, 38, 75. A zero here
    // would end the filler early and shift where the message begins.
    for (std::size_t i = 0; i < m - 3 - message.size(); ++i) block.push_back(static_cast<char>((i * 37) % 255 + 1));
    block += U8({0}) + message;
    const CryptoPP::Integer x(reinterpret_cast<const CryptoPP::byte*>(block.data()), block.size());
    return Encoded(a_exp_b_mod_c(x, e, n), m);  // found through the argument types
  };
  const auto hex = [](const nlohmann::json& test, const char* field) {
    const std::string raw = zel::vectors::DecodeHex(test.at(field).get<std::string>());
    return Bytes(raw.begin(), raw.end());
  };
  std::string t = "rsa_decrypt_fuzzer";
  const auto seed = [](bool oaep, const Bytes& filler, const Bytes& ct, int null = 0) {
    return U8({oaep ? 0 : 1, null}) + filler + ct;
  };
  // Pointers into `group`, which belongs to the document parsed in RsaSeeds and outlives this
  // call.
  std::vector<const nlohmann::json*> valid, invalid;
  for (const auto& x : group.at("tests")) {
    // Tests with an OAEP label are skipped. Of the rest, a result other than "valid" or "invalid"
    // lands in neither list.
    if (x.at("label") != "") continue;
    if (x.at("result") == "valid") valid.push_back(&x);
    if (x.at("result") == "invalid") invalid.push_back(&x);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    const nlohmann::json& x = *valid.at(i);
    // OAEP with SHA-1 holds 256 - 2 * 20 - 2 = 214 bytes per block, so the filler count is what
    // the message leaves of that; an empty message gives 214.
    Write(t, "wycheproof-oaep-" + std::to_string(x.at("tcId").get<int>()),
          seed(true, FillerRaw(static_cast<std::uint32_t>(214 - hex(x, "msg").size())), hex(x, "ct")));
  }
  for (std::size_t i = 0; i < 3; ++i) {
    const nlohmann::json& x = *invalid.at(i);
    Write(t, "wycheproof-oaep-invalid-" + std::to_string(x.at("tcId").get<int>()),
          seed(true, FillerNamed("zero"), hex(x, "ct")));
  }
  // PKCS #1 v1.5 blocks under the same key, one and two chunks.
  const Bytes one = pkcs1("abc");
  // 245 bytes is 256 - 11, the longest message one PKCS #1 v1.5 block takes.
  Bytes counting;
  for (int i = 0; i < 245; ++i) counting.push_back(static_cast<char>(i));
  const Bytes two = pkcs1(counting);
  // "abc" leaves 242 of the 245 bytes unused, and that is the filler count.
  Write(t, "pkcs1-one-block", seed(false, FillerRaw(245 - 3), one));
  // The full block comes first and the short one last, so the filler count is again 242: 2 * 245 -
  // 242 = 248 bytes, the 245 counting bytes and "abc".
  Write(t, "pkcs1-two-blocks", seed(false, FillerRaw(245 - 3), two + one));
  const Bytes oaep = hex(*valid.at(1), "ct");
  Write(t, "one-byte-short", seed(true, FillerNamed("zero"), oaep.substr(0, oaep.size() - 1)));
  Write(t, "one-byte-long", seed(true, FillerNamed("zero"), oaep + Zeros(1)));
  Write(t, "all-zeros", seed(true, FillerNamed("zero"), Zeros(m)));
  // The modulus itself is the smallest number that is too large for an RSA ciphertext; the seed
  // after it, all FF bytes, lies above it.
  Write(t, "equal-to-modulus", seed(false, FillerNamed("zero"), Encoded(n, m)));
  Write(t, "above-modulus", seed(true, FillerNamed("zero"), Bytes(m, '\xff')));
  // One more than the 214 bytes an OAEP block can hold.
  Write(t, "filler-above-capacity", seed(true, FillerRaw(215), oaep));
  Write(t, "filler-uint-max", seed(false, FillerNamed("UINT_MAX"), one));
  // 300 is more than one chunk of 245 but less than the 490 that two chunks hold, so it passes a
  // check against the total and not one against a single chunk.
  Write(t, "filler-above-chunk", seed(false, FillerRaw(300), two + one));
  Write(t, "empty", seed(true, FillerNamed("zero"), ""));
  Write(t, "null-data", seed(true, FillerNamed("zero"), oaep, 1));
}

// The key-text target's seeds: the modulus n as decimal text, then the radixes, signs and
// separators the reader meets.
void RsaTextSeeds(const CryptoPP::Integer& n) {
  const std::string t = "rsa_text_fuzzer";
  // component 0..2 (n, e, d) read from text; selector 0..2 (+15) reads the int instead.
  const auto text = [](int component, bool big, const Bytes& value) {
    // Adding 3 to the component selects the text form. The four zero bytes fill the place of the
    // int, which the text seeds do not use, and the second byte is 0 for big-endian and 1 for
    // little-endian.
    return U8({component + 3, big ? 0 : 1}) + Be32(0) + value;
  };
  Write(t, "decimal", text(0, true, CryptoPP::IntToString(n, 10)));
  Write(t, "hex-suffix", text(0, true, "ffh"));
  Write(t, "hex-prefix", text(1, true, "0x0102"));
  Write(t, "no-radix-mark", text(0, true, "ff"));
  Write(t, "little-endian-decimal", text(2, false, "123"));
  Write(t, "little-endian-hex", text(2, false, "0x123"));
  Write(t, "octal", text(1, true, "17o"));
  Write(t, "binary", text(1, true, "1011b"));
  Write(t, "negative", text(0, true, "-42"));
  Write(t, "negative-hex", text(2, false, "-0xffh"));
  Write(t, "only-separators", text(0, true, " ,\t, ,"));
  // The literal is split because "\034" would be read as a single octal escape. The explicit
  // length of 5 covers '1', '2', the zero byte, '3' and '4'.
  Write(t, "zero-inside",
        text(1, true,
             Bytes("12\0"
                   "34",
                   5)));
  Write(t, "empty", text(2, true, ""));
  // Written by hand because the int form takes the component without the + 3 and carries its value
  // in the four bytes. 0x80000000 is the bit pattern of the lowest 32-bit int.
  Write(t, "int-negative", U8({0, 0}) + Be32(0x80000000u));
  Write(t, "int-zero", U8({1, 0}) + Be32(0));
}

void RsaSeeds() {
  // Wycheproof's OAEP file; the fuzz target's key is its key.
  const nlohmann::json doc = zel::vectors::wycheproof::Parse(
      zel::vectors::RequireEmbedded("wycheproof/rsa_oaep_2048_sha1_mgf1sha1_test.json"));
  // A reference into `doc`, which must stay alive until both seed functions have returned.
  const nlohmann::json& group = doc.at("testGroups").at(0);
  const CryptoPP::Integer n = FromHexText(group.at("privateKey").at("modulus").get<std::string>());
  const CryptoPP::Integer e = FromHexText(group.at("privateKey").at("publicExponent").get<std::string>());
  RsaDecryptSeeds(group, n, e);
  RsaTextSeeds(n);
}

// ---- output ---------------------------------------------------------------------------------

bool ReadWhole(const std::string& path, Bytes& out) {
  // Binary mode keeps line-ending bytes as they are on Windows; in text mode seeds containing them
  // would not compare equal.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  // For an empty file this insertion sets the fail bit of `s`, but str() still returns an empty
  // string, so empty seeds compare correctly.
  s << in.rdbuf();
  out = s.str();
  return true;
}

int WriteAll(const std::string& dir) {
  for (const auto& [path, data] : gSeeds) {
    std::error_code ignored;  // a folder that cannot be made shows as a file that cannot be written
    // The folder is the key up to its first slash. The overload with an error code does not throw,
    // and an existing folder is no error.
    std::filesystem::create_directories(dir + "/" + path.substr(0, path.find('/')), ignored);
    std::ofstream out(dir + "/" + path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // A stream that failed to open is still in the failed state after the write, so it is caught
    // here. The run stops at that seed, and the files written before it remain.
    if (!out) {
      std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), path.c_str());
      return 1;
    }
  }
  std::printf("%zu seeds written to %s\n", gSeeds.size(), dir.c_str());
  return 0;
}

// Goes through all seeds instead of stopping at the first difference, so one run lists everything
// that is out of date. It looks only for the seeds in gSeeds; other files in the folder go
// unnoticed. The result is the exit code, 0 when everything matches.
int CheckAll(const std::string& dir) {
  int differences = 0;
  for (const auto& [path, data] : gSeeds) {
    Bytes committed;
    if (!ReadWhole(dir + "/" + path, committed)) {
      std::printf("missing: %s\n", path.c_str());
      ++differences;
    } else if (committed != data) {
      std::printf("differs: %s\n", path.c_str());
      ++differences;
    }
  }
  std::printf("%zu seeds compared with %s, %d differences\n", gSeeds.size(), dir.c_str(), differences);
  return differences == 0 ? 0 : 1;
}

}  // namespace

// ---- the cipher streams ------------------------------------------------------------------

void StreamSeeds() {
  const Bytes& plain = Sp().plain;
  // 16 key bytes and 8 plaintext bytes make the 24 that the second target's seeds reserve for a
  // key, enough for three-key triple DES.
  const Bytes msg = plain.substr(0, 20), key24 = Sp().key + plain.substr(0, 8);
  // Mode, direction (4) and key (8: an explicit key); padding; filler; cut seed; key; data.
  const auto aes = [](int mode, bool decrypt, const std::string& padding, const Bytes& filler, std::uint32_t cuts,
                      const Bytes& data, bool keyless = false) {
    // The key bytes are written even for a keyless seed, so the data begins at the same offset in
    // each. Keyed CBC decryption, for instance, has the selector 1 | 4 | 8 = 13.
    return U8({mode | (decrypt ? 4 : 0) | (keyless ? 0 : 8), PaddingIndex(padding)}) + filler + Be32(cuts) + Sp().key +
           data;
  };
  std::string t = "aes_stream_diff_fuzzer";
  for (int m = 0; m < 4; ++m) {
    const std::string name = kModes[m];
    Write(t, name + "-encrypt-default", aes(m, false, "4", FillerNamed("zero"), 1, plain));
    Write(t, name + "-encrypt-none-37", aes(m, false, "0", FillerNamed("zero"), 2, plain.substr(0, 37)));
    Write(t, name + "-encrypt-zeros-32", aes(m, false, "1", FillerNamed("zero"), 0x101, plain.substr(0, 32)));
    // The ciphertext is three whole blocks made in the matching mode, so with the filler of 5 it
    // stands for 43 bytes of data.
    Write(t, name + "-decrypt-zeros-filler5", aes(m, true, "1", FillerRaw(5), 3, Aes(name, plain.substr(0, 48))));
  }
  Write(t, "ecb-decrypt-pkcs", aes(0, true, "2", FillerNamed("zero"), 4, Aes("ecb", Pad("pkcs", msg))));
  Write(t, "cbc-decrypt-one-and-zeros",
        aes(1, true, "3", FillerNamed("block"), 5, Aes("cbc", Pad("one-and-zeros", msg))));
  Write(t, "cbc-encrypt-padding-7", aes(1, false, "7", FillerNamed("zero"), 6, msg));
  Write(t, "cfb-encrypt-pkcs-refused", aes(2, false, "2", FillerNamed("zero"), 7, msg));
  // A filler count of more than two blocks, yet still below the 64 bytes of data.
  Write(t, "ofb-decrypt-filler-40", aes(3, true, "0", FillerRaw(40), 8, plain));
  Write(t, "keyless-cbc-encrypt", aes(1, false, "4", FillerNamed("zero"), 9, msg, true));
  Write(t, "empty-encrypt", aes(1, false, "2", FillerNamed("zero"), 10, ""));
  Write(t, "empty-decrypt", aes(0, true, "0", FillerNamed("zero"), 11, ""));

  // Family (1: DES), direction (2), key (4: an explicit key), mode or variant (<< 5);
  // padding; filler; cut seed; 24 key bytes; data.
  const auto c = [&](bool des, int which, bool decrypt, const std::string& padding, const Bytes& filler,
                     std::uint32_t cuts, const Bytes& data, bool keyless = false) {
    // The shift binds tighter than the |, so `which` occupies the bits from 5 upwards. Keyed
    // two-key DES decryption is 1 | 2 | 4 | 64 = 71.
    return U8({(des ? 1 : 0) | (decrypt ? 2 : 0) | (keyless ? 0 : 4) | which << 5, PaddingIndex(padding)}) + filler +
           Be32(cuts) + key24 + data;
  };
  t = "capi_stream_diff_fuzzer";
  for (int m = 0; m < 4; ++m) {
    const std::string name = kModes[m];
    Write(t, "aes-" + name + "-encrypt-default", c(false, m, false, "4", FillerNamed("zero"), 1, plain));
    Write(t, "aes-" + name + "-decrypt-none", c(false, m, true, "0", FillerNamed("zero"), 2, plain.substr(0, 32)));
  }
  Write(t, "aes-ecb-decrypt-pkcs", c(false, 0, true, "2", FillerNamed("zero"), 3, Aes("ecb", Pad("pkcs", msg))));
  // Mode 4 is one past the last entry of kModes; shifted by 5 it still fits the selector byte as
  // 0x80.
  Write(t, "aes-unknown-mode", c(false, 4, false, "0", FillerNamed("zero"), 4, plain));
  Write(t, "aes-unknown-padding", c(false, 1, false, "5", FillerNamed("zero"), 4, plain));
  Write(t, "aes-keyless-empty", c(false, 1, true, "2", FillerNamed("zero"), 5, "", true));
  // In this format the DES variants count from 1, unlike in DesSeeds where they start at 0; that
  // is why 0 serves as the unknown variant below.
  for (int v = 1; v <= 3; ++v) {
    const std::string name = "des" + std::to_string(v);
    Write(t, name + "-encrypt-21", c(true, v, false, "0", FillerNamed("zero"), 6, plain.substr(0, 21)));
    // The 24 bytes are plaintext used as ciphertext, so they decrypt to arbitrary bytes. The
    // filler of 3 leaves 21, the length used by the encrypting seed above.
    Write(t, name + "-decrypt-filler3", c(true, v, true, "0", FillerRaw(3), 7, plain.substr(0, 24)));
  }
  Write(t, "des-unknown-variant", c(true, 0, false, "0", FillerNamed("zero"), 8, msg));
  // The data is 20 bytes, so "length+1" resolves to 21, more than there is to remove.
  Write(t, "des-decrypt-filler-beyond", c(true, 2, true, "0", FillerNamed("length+1"), 9, msg));
  Write(t, "des-keyless-empty", c(true, 3, false, "0", FillerNamed("zero"), 10, "", true));
}

// The function try block turns exceptions from the generators, such as at() on a list that is too
// short, into a message and exit code 1.
int main(int argc, char** argv) try {
  // Checked before any work is done. Wrong usage returns 2, which keeps it apart from the 1 for a
  // failed write or a difference.
  if (argc != 3 || (std::string(argv[1]) != "--write" && std::string(argv[1]) != "--check")) {
    std::fprintf(stderr, "usage: %s --write DIR | --check DIR\n", argv[0]);
    return 2;
  }
  // All seeds are built in memory before the folder is touched, so an exception in a generator
  // leaves the corpus as it was. The generators fill separate targets and can run in any order.
  RsaSeeds();
  Base64Seeds();
  Aes128Seeds();
  AesSeeds();
  DesSeeds();
  DigestSeeds();
  CrcSeeds();
  StreamSeeds();
  return std::string(argv[1]) == "--write" ? WriteAll(argv[2]) : CheckAll(argv[2]);
} catch (const std::exception& e) {
  std::fprintf(stderr, "%s\n", e.what());
  return 1;
}
