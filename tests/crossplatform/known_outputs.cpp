// Prints the library's outputs for fixed inputs, one "name result" line each, or checks
// them against such a file written by a build for another platform: the Linux and the
// Windows build must produce the same bytes for the same deployment settings.
//
//   zel_known_outputs --write FILE    write every line to FILE
//   zel_known_outputs --check FILE    compare with FILE; exit 1 on any difference
//
// Adding outputs: one `cases.push_back({"name", [] { return ...; }});` per output, or one
// Add...Cases(cases) line per family in Cases().
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <zelencrypt/ZelEncrypt.h>

#include "Embedded.h"
#include "FileTest.h"
#include "support/Families.h"
#include "support/TestSupport.h"

namespace {

using zel::vectors::Case;
using zeltest::Bytes;

// The fixed inputs (tests/data/crossplatform/known-outputs.txt), read once; every value in
// it is read while the outputs are built, which Cases() checks.
constexpr const char* kInputs = "crossplatform/known-outputs.txt";

// Parsed on the first call and kept for the whole run. The reference is not const because values
// are read through these same objects, and Cases() later asks each of them which keys are still
// unread.
std::vector<Case>& Inputs() {
  static std::vector<Case> cases = zel::vectors::ReadCases(zel::vectors::RequireEmbedded(kInputs), kInputs);
  return cases;
}

// The cases under the instruction `section`, in file order.
std::vector<Case*> Section(const char* section) {
  // Pointers into Inputs(), not copies: a read on a copy would leave the original's key unread and
  // make Cases() throw.
  std::vector<Case*> found;
  for (Case& c : Inputs())
    if (c.HasInstruction(section)) found.push_back(&c);
  return found;
}

// Uses the first "Keys" case; at(0) throws std::out_of_range if the input file has none.
Bytes Key(const char* name) { return Section("Keys").at(0)->GetBytes<char>(name); }

// The name must hold no space, since Check() splits a line at its first one, and must be unique,
// since Produce() keys a map by it. The result has to stay on one line.
struct KnownOutput {
  std::string name;
  // Runs from Produce(), after the Add...Cases function that made it has returned, so it may hold
  // copies or refer to objects with static lifetime, but not to that function's locals.
  std::function<std::string()> produce;
};

// "rc=<code> len=<outputLength> filler=<fillerCount> <hex>" for one encrypting call.
template <typename Call>
std::string Encrypted(Call call) {
  zeltest::Output out;
  unsigned int length = 0, filler = 0;
  const int rc = call(out.slot(), length, filler);
  std::string line =
      "rc=" + std::to_string(rc) + " len=" + std::to_string(length) + " filler=" + std::to_string(filler);
  if (rc == RESULT_OK) line += " " + zeltest::ToHex(out.get(), length);
  return line;
}

// Every AES mode under every padding value, for lengths around the block size, with an
// explicit key and through the short overload (deployment key and IV).
void AddAesCases(std::vector<KnownOutput>& cases) {
  static const Bytes key = Key("AES");
  for (const auto& mode : zeltest::kAesModes) {
    for (unsigned int length : {1u, 15u, 16u, 17u, 32u, 33u}) {
      const std::string base = std::string("aes.") + mode.label + ".len" + std::to_string(length);
      for (int padding = 0; padding <= 4; ++padding) {
        cases.push_back({base + ".pad" + std::to_string(padding), [&mode, length, padding] {
                           const Bytes data = zeltest::Pattern(length, length);
                           return Encrypted([&](char** out, unsigned int& len, unsigned int& filler) {
                             return mode.cipher(data.data(), length, zeltest::Padding(padding), key.data(), out, len,
                                                filler);
                           });
                         }});
      }
      cases.push_back({base + ".short", [&mode, length] {
                         const Bytes data = zeltest::Pattern(length, length + 100);
                         return Encrypted([&](char** out, unsigned int& len, unsigned int& filler) {
                           return mode.shortCipher(data.data(), length, out, len, filler);
                         });
                       }});
    }
  }
}

// "rc=<code> len=<outputLength> <hex>" for one decrypting call (the hex with the terminator).
template <typename Call>
std::string Decrypted(Call call) {
  zeltest::Output out;
  unsigned int length = 0;
  const int rc = call(out.slot(), length);
  std::string line = "rc=" + std::to_string(rc);
  // Reads one byte past the reported length, so the library must have allocated the terminator. A
  // 33-byte message gives len=33 and the hex of 34 bytes, and a terminator other than zero would
  // show up as a difference.
  if (rc == RESULT_OK) line += " len=" + std::to_string(length) + " " + zeltest::ToHex(out.get(), length + 1);
  // Records whether a failed decryption left the output pointer null. Other error codes add
  // nothing to "rc=".
  if (rc == RESULT_CRYPTO_EXCEPTION) line += out.get() == nullptr ? " null" : " NOT-NULL";
  return line;
}

// Exact AES decryption of fixed ciphertexts of a 33-byte message under the dev preset's key
// and IV (those of SP 800-38A, made once with another implementation): with the key given,
// through the short overload, and with the last byte flipped.
void AddAesExactCases(std::vector<KnownOutput>& cases) {
  struct Fixed {
    const zeltest::AesMode* mode;
    bool viaShort;  // also through the short overload, which takes AES_DEFAULT_PADDING
    AESBlockPadding padding;
    Bytes key;
    Bytes cipher;
  };
  for (Case* c : Section("AesExact")) {
    const std::string mode = c->Get("MODE"), padding = c->Get("PADDING");
    const bool pkcs = padding == "pkcs";
    if (!pkcs && padding != "oneandzeros") throw zel::vectors::VectorError(c->Where() + ": padding " + padding);
    if (mode != "ECB" && mode != "CBC") throw zel::vectors::VectorError(c->Where() + ": mode " + mode);
    const Fixed f{mode == "ECB" ? &zeltest::kAesEcb : &zeltest::kAesCbc, pkcs,
                  pkcs ? AES_PKCS_PADDING : AES_ONE_AND_ZEROS_PADDING, c->GetBytes<char>("KEY"),
                  c->GetBytes<char>("CIPHERTEXT")};
    cases.push_back({"aes." + mode + ".exact." + padding, [f] {
                       Bytes cipher = f.cipher;
                       const auto length = static_cast<unsigned int>(cipher.size());
                       std::string line = Decrypted([&](char** out, unsigned int& len) {
                         return f.mode->invCipherExact(cipher.data(), length, f.padding, f.key.data(), out, len);
                       });
                       if (f.viaShort) {
                         line += " | short " + Decrypted([&](char** out, unsigned int& len) {
                                   return f.mode->shortInvCipherExact(cipher.data(), length, out, len);
                                 });
                       }
                       cipher.back() = static_cast<char>(cipher.back() ^ 1);
                       return line + " | flipped " + Decrypted([&](char** out, unsigned int& len) {
                                return f.mode->invCipherExact(cipher.data(), length, f.padding, f.key.data(), out, len);
                              });
                     }});
  }
}

// Single, two-key and three-key DES, with an explicit key and with the deployment key.
void AddDesCases(std::vector<KnownOutput>& cases) {
  static const Bytes key = Key("DES");
  for (const auto& variant : zeltest::kDesVariants) {
    // Lengths on both sides of the 8-byte DES block, and 24 for three full blocks.
    for (unsigned int length : {1u, 7u, 8u, 9u, 24u}) {
      const std::string base = std::string("des.") + variant.label + ".len" + std::to_string(length);
      cases.push_back({base + ".key", [&variant, length] {
                         const Bytes data = zeltest::Pattern(length, length + 200);
                         return Encrypted([&](char** out, unsigned int& len, unsigned int& filler) {
                           return variant.cipher(data.data(), length, key.data(), out, len, filler);
                         });
                       }});
      // No key is passed here. The pattern's second argument also differs from the one used with
      // the explicit key.
      cases.push_back({base + ".short", [&variant, length] {
                         const Bytes data = zeltest::Pattern(length, length + 300);
                         return Encrypted([&](char** out, unsigned int& len, unsigned int& filler) {
                           return variant.shortCipher(data.data(), length, out, len, filler);
                         });
                       }});
    }
  }
}

// Raw bytes that a library call handed back (released with delete[]), as hex.
template <typename Byte>
std::string Hex(Byte* bytes, unsigned int length) {
  // Takes ownership before the string is built, so the buffer is released even if that throws.
  // Byte must be the type the library allocated, as delete[] depends on it.
  const std::unique_ptr<Byte[]> owner(bytes);
  return "len=" + std::to_string(length) + " " + zeltest::ToHex(reinterpret_cast<const char*>(bytes), length);
}

// "rc=<code> <text>" for a call that hands back a zero-terminated text.
std::string Text(int rc, char* text) {
  const std::unique_ptr<char[]> owner(text);
  // A negative code or a null text prints as an empty text; adding a null char pointer to a
  // std::string would be undefined behaviour.
  return "rc=" + std::to_string(rc) + " " + (rc >= 0 && text ? text : "");
}

// The digests and the checksum around the MD5/SHA-1 block boundaries.
void AddDigestCases(std::vector<KnownOutput>& cases) {
  // MD5 and SHA-1 append one marker byte and an 8-byte length: 55 + 1 + 8 = 64 still fits one
  // block, while 56 needs a second. 1000 bytes are 15 full blocks and 40 bytes over.
  for (unsigned int length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 1000u}) {
    const std::string len = ".len" + std::to_string(length);
    // Both helpers are copied into the lambdas below, so the message is made when the output is
    // produced.
    const auto data = [length] { return zeltest::Pattern(length, length + 400); };
    // Returns a pointer into its argument, so callers keep the Bytes in a named variable until the
    // digest call is over.
    const auto bytes = [](const Bytes& b) { return reinterpret_cast<const unsigned char*>(b.data()); };
    for (const auto& kind : zeltest::kDigestKinds) {
      // Capturing by copy copies the object `kind` refers to, not just the reference. The line
      // holds the digest twice, from the raw and from the hex routine, so they can be told apart
      // when one differs.
      cases.push_back({std::string("hash.") + kind.name + len, [=] {
                         const Bytes d = data();
                         unsigned char* digest = nullptr;
                         const unsigned int n = kind.bytes(bytes(d), length, &digest);
                         // Hex() takes over the buffer the digest call allocated and releases it.
                         return Hex(digest, n) + " " + kind.hex(d.data(), length);
                       }});
      // "md5.cipher16", "sha1.cipher20": after CZelMD5::Cipher16 and CZelSHA1::Cipher20.
      cases.push_back({kind.name + (".cipher" + std::to_string(kind.size)) + len, [=] {
                         const Bytes d = data();
                         char* text = nullptr;
                         const int rc = kind.hexOut(d.data(), length, &text);
                         return Text(rc, text);
                       }});
    }
    // The last argument of CalcCRC16 is the index of the last byte. For an empty message, length -
    // 1 would wrap round to 4294967295.
    if (length > 0) {
      cases.push_back({"crc16" + len, [=] {
                         const Bytes d = data();
                         // The whole message, then its tail from one third on: for 55 bytes,
                         // indexes 0 to 54 and 18 to 54. For 1 byte both ranges are the same.
                         return std::to_string(CZelCRC::CalcCRC16(d.data(), 0, length - 1)) + " " +
                                std::to_string(CZelCRC::CalcCRC16(d.data(), length / 3, length - 1));
                       }});
    }
  }
}

// CZelHashStream over a message in pieces of 7 and 64 bytes (the buffered and the direct
// path), raw and as text, and an UpdateCRC16 chain over the same pieces.
void AddStreamCases(std::vector<KnownOutput>& cases) {
  for (unsigned int length : {0u, 63u, 64u, 65u, 1000u}) {
    const std::string len = ".len" + std::to_string(length);
    for (const auto& kind : zeltest::kDigestKinds) {
      cases.push_back({std::string("stream.") + kind.name + len, [length, algorithm = kind.algorithm] {
                         const Bytes d = zeltest::Pattern(length, length + 500);
                         CZelHashStream* s = CZelHashStream::CreateInstance(algorithm);
                         std::string line;
                         // Nothing here resets the instance between the rounds, so the second
                         // depends on Final() having done so; otherwise its total and digest would
                         // include the first message.
                         for (int round = 0; round < 2; ++round) {  // raw, then hex on the reset instance
                           for (std::size_t at = 0, turn = 0; at < length; ++turn) {
                             // Even turns ask for 7 bytes and odd turns for 64, cut to what is
                             // left. 65 bytes become 7 + 58, so among these lengths only 1000
                             // yields full 64-byte pieces.
                             const std::size_t n = std::min<std::size_t>(turn % 2 ? 64 : 7, length - at);
                             s->Update(d.data() + at, n);
                             at += n;
                           }
                           // An empty update with a null pointer must change neither the total nor
                           // the digest. For length 0 it is the only update the instance gets.
                           s->Update(nullptr, 0);
                           line += "total=" + std::to_string(s->GetTotalLength()) + " ";
                           if (round == 0) {
                             // Room for the longest digest used, SHA-1's 20 bytes; MD5 fills 16,
                             // and n says how many to print. A kind with a longer digest needs a
                             // larger array.
                             unsigned char digest[20];
                             const unsigned int n = s->Final(digest);
                             line += zeltest::ToHex(reinterpret_cast<const char*>(digest), n) + " ";
                           } else {
                             line += s->FinalHex();
                           }
                         }
                         CZelHashStream::FreeInstance(&s);
                         return line;
                       }});
    }
    cases.push_back({"crc16.update" + len, [length] {
                       const Bytes d = zeltest::Pattern(length, length + 600);
                       // The empty call starts the chain, and its return value is the whole result
                       // for length 0.
                       unsigned short crc = CZelCRC::UpdateCRC16(0, nullptr, 0);
                       std::string line;
                       for (std::size_t at = 0, turn = 0; at < length; ++turn) {
                         const std::size_t n = std::min<std::size_t>(turn % 2 ? 64 : 7, length - at);
                         crc = CZelCRC::UpdateCRC16(crc, d.data() + at, n);
                         at += n;
                         // The line lists the checksum after each piece, not just the final one,
                         // so a difference shows at which piece the chain went apart.
                         line += std::to_string(crc) + (at < length ? "," : "");
                       }
                       // Length 0 has no pieces, so the value of the empty call is printed instead
                       // of an empty line.
                       return line.empty() ? std::to_string(crc) : line;
                     }});
  }
}

// The library's own AES-128 engine, with a key and with the deployment key.
void AddAes128Cases(std::vector<KnownOutput>& cases) {
  static const Bytes key = Key("AES128");
  for (int length : {1, 16, 17, 64, 1000}) {
    const std::string base = "aes128.len" + std::to_string(length);
    for (bool withKey : {true, false}) {
      cases.push_back({base + (withKey ? ".key" : ".short"), [length, withKey] {
                         // Not const, because the pointer handed to the engine below is to
                         // non-const bytes.
                         Bytes d = zeltest::Pattern(static_cast<std::size_t>(length), length + 500u);
                         auto* in = reinterpret_cast<unsigned char*>(d.data());
                         CZelAES128* engine = CZelAES128::CreateInstance();
                         unsigned char* out = nullptr;
                         // 16 is the key length in bytes, that is 128 bits, so the "AES128" input
                         // must supply at least that many.
                         const unsigned int n =
                             withKey ? engine->Cipher(in, length, reinterpret_cast<const unsigned char*>(key.data()),
                                                      16, &out)
                                     : engine->Cipher(in, length, &out);
                         // The engine goes before its output is printed: `out` is a buffer of its
                         // own, which Hex() releases.
                         CZelAES128::FreeInstance(&engine);
                         return Hex(out, n);
                       }});
    }
  }
}

// Base64: the raw routines and the convenience operations, and decoding of texts with
// characters outside the alphabet.
void AddBase64Cases(std::vector<KnownOutput>& cases) {
  for (unsigned int length : {1u, 2u, 3u, 4u, 5u, 57u, 1000u}) {
    const std::string len = ".len" + std::to_string(length);
    cases.push_back({"base64.encode" + len, [length] {
                       const Bytes d = zeltest::Pattern(length, length + 600);
                       char* text = nullptr;
                       const int rc = CZelBase64::Encode(d.data(), length, &text);
                       return Text(rc, text) + " " + CZelBase64::Encode(d.data(), length);
                     }});
    cases.push_back({"base64.raw" + len, [length] {
                       const Bytes d = zeltest::Pattern(length, length + 700);
                       unsigned long long textLength = 0, decodedLength = 0;
                       std::string text(4 * ((length + 2) / 3) + 1, '\0');
                       const int encoded =
                           CZelBase64::BASE64_Encode(&text[0], d.data(), text.size(), length, &textLength);
                       Bytes back(textLength, '\0');
                       const int decoded =
                           CZelBase64::BASE64_Decode(back.data(), text.data(), back.size(), textLength, &decodedLength);
                       return std::to_string(encoded) + " " + text.c_str() + " " + std::to_string(decoded) + " " +
                              zeltest::ToHex(back.data(), static_cast<std::size_t>(decodedLength));
                     }});
  }
  for (const char* text : {"QUJD", "QUJDRA==", "QUJDRA", "QUJD\nRA==", "QQ==QQ==", "Q", "!@#$QUJD"}) {
    cases.push_back(
        {std::string("base64.decode.") + zeltest::ToHex(text, std::char_traits<char>::length(text)), [text] {
           const auto n = static_cast<unsigned int>(std::char_traits<char>::length(text));
           const std::string decoded = CZelBase64::Decode(text, n);
           return zeltest::ToHex(decoded.data(), decoded.size());
         }});
  }
}

// The fixed key's components as texts, as the inputs file gives them.
struct RsaKeyTexts {
  std::string n, e, d;
};

// Key texts read and printed (Crypto++'s Integer, whose `long` is 32 bits on Windows).
void AddRsaKeyCases(std::vector<KnownOutput>& cases, const RsaKeyTexts& key) {
  const auto components = [](CZelRSA* rsa) {
    std::string line = rsa->GetModulus() + " " + rsa->GetPublicExponent() + " " + rsa->GetPrivateExponent();
    for (unsigned int count :
         {rsa->GetModulusBitCount(), rsa->GetPublicExponentBitCount(), rsa->GetPrivateExponentBitCount(),
          rsa->GetModulusByteCount(), rsa->GetPublicExponentByteCount(), rsa->GetPrivateExponentByteCount()}) {
      line += " " + std::to_string(count);
    }
    CZelRSA::FreeInstance(&rsa);
    return line;
  };
  cases.push_back(
      {"rsa.key.decimal", [=] { return components(CZelRSA::CreateInstance(key.n, key.e, key.d, RSA_BIG_ENDIAN)); }});
  cases.push_back({"rsa.key.texts", [=] {
                     return components(CZelRSA::CreateInstance("0x0102", "-0x123", "17o", RSA_LITTLE_ENDIAN)) + " " +
                            components(CZelRSA::CreateInstance("ffh", "1,000 000", "-42", RSA_BIG_ENDIAN));
                   }});
  cases.push_back({"rsa.key.ints", [=] { return components(CZelRSA::CreateInstance(-2147483647 - 1, 65537, -1)); }});
}

// A ciphertext made once under the fixed key, with the scheme it was made by.
struct RsaFixed {
  std::string name;
  Bytes cipher;
  unsigned int filler;
  const zeltest::RsaScheme* scheme;
};

std::vector<RsaFixed> RsaFixedCiphertexts(const std::vector<Case*>& inputs) {
  std::vector<RsaFixed> fixed;
  for (std::size_t i = 1; i < inputs.size(); ++i) {
    Case& c = *inputs[i];
    const std::string scheme = c.Get("SCHEME");
    if (scheme != "oaep" && scheme != "pkcs") throw zel::vectors::VectorError(c.Where() + ": scheme " + scheme);
    fixed.push_back({c.Get("NAME"), c.GetBytes<char>("CIPHERTEXT"), static_cast<unsigned int>(c.GetNumber("FILLER")),
                     scheme == "oaep" ? &zeltest::kRsaOaep : &zeltest::kRsaPkcs1v15});
  }
  return fixed;
}

// The decryption of a fixed ciphertext, and a fresh encryption of its plaintext on this side,
// which must decrypt and have the same lengths (encryption is randomised).
std::string RsaDecryptLine(const RsaKeyTexts& key, const RsaFixed& f) {
  CZelRSA* rsa = CZelRSA::CreateInstance(key.n, key.e, key.d, RSA_BIG_ENDIAN);
  const Bytes& cipher = f.cipher;
  const auto length = static_cast<unsigned int>(cipher.size());
  zeltest::Output out;
  unsigned int outLength = 0;
  const int rc = (rsa->*f.scheme->invCipher)(cipher.data(), length, f.filler, out.slot(), outLength);
  const std::string plain = rc == RESULT_OK ? std::string(out.get(), outLength) : "";

  zeltest::Output again, back;
  unsigned int againLength = 0, againFiller = 0, backLength = 0;
  const int rcEnc = (rsa->*f.scheme->cipher)(plain.data(), outLength, again.slot(), againLength, againFiller);
  const int rcDec = (rsa->*f.scheme->invCipher)(again.get(), againLength, againFiller, back.slot(), backLength);
  const bool same = rcDec == RESULT_OK && std::string(back.get(), backLength) == plain;
  CZelRSA::FreeInstance(&rsa);
  return "rc=" + std::to_string(rc) + " " + plain + " | rc=" + std::to_string(rcEnc) +
         " len=" + std::to_string(againLength) + " filler=" + std::to_string(againFiller) +
         (same ? " roundtrip" : " ROUNDTRIP-FAILED");
}

// The exact operation on the ciphertext, on it twice over, and on it one byte short.
std::string RsaExactLine(const RsaKeyTexts& key, const RsaFixed& f) {
  CZelRSA* rsa = CZelRSA::CreateInstance(key.n, key.e, key.d, RSA_BIG_ENDIAN);
  const Bytes& blocks = f.cipher;
  const Bytes twice = [&] {
    Bytes b = blocks;
    b.insert(b.end(), blocks.begin(), blocks.end());
    return b;
  }();
  std::string line;
  for (const Bytes* cipher : {&blocks, &twice}) {
    line += Decrypted([&](char** out, unsigned int& len) {
              const auto length = static_cast<unsigned int>(cipher->size());
              return (rsa->*f.scheme->invCipherExact)(cipher->data(), length, out, len);
            }) +
            " | ";
  }
  line += "short " + Decrypted([&](char** out, unsigned int& len) {
            const auto length = static_cast<unsigned int>(blocks.size() - 1);
            return (rsa->*f.scheme->invCipherExact)(blocks.data(), length, out, len);
          });
  CZelRSA::FreeInstance(&rsa);
  return line;
}

// RSA: the key texts, and the decryption of ciphertexts made once under a fixed 512-bit key.
void AddRsaCases(std::vector<KnownOutput>& cases) {
  const std::vector<Case*> inputs = Section("Rsa");  // the key, then the ciphertexts
  Case& keyCase = *inputs.at(0);
  const RsaKeyTexts key{keyCase.Get("N"), keyCase.Get("E"), keyCase.Get("D")};
  AddRsaKeyCases(cases, key);
  for (const RsaFixed& f : RsaFixedCiphertexts(inputs)) {
    cases.push_back({f.name, [=] { return RsaDecryptLine(key, f); }});
    cases.push_back({f.name + ".exact", [=] { return RsaExactLine(key, f); }});
  }
}

// One line per family; a single output is one `cases.push_back({"name", [] { ... }});`.
std::vector<KnownOutput> Cases() {
  std::vector<KnownOutput> cases;
  AddAesCases(cases);
  AddAesExactCases(cases);
  AddDesCases(cases);
  AddDigestCases(cases);
  AddStreamCases(cases);
  AddAes128Cases(cases);
  AddBase64Cases(cases);
  AddRsaCases(cases);
  // Must follow the Add...Cases calls, which read their inputs while adding. A value read only
  // inside a `produce` lambda would still count as unread here.
  for (const Case& c : Inputs()) {
    // Throws at the first key found, so one run reports one forgotten value.
    for (const std::string& key : c.Unread()) throw zel::vectors::VectorError(c.Where() + ": " + key + " was not read");
  }
  return cases;
}

// The map sorts by name, so the written file does not depend on the order in which families are
// added. A second output of the same name silently replaces the first.
std::map<std::string, std::string> Produce() {
  std::map<std::string, std::string> lines;
  for (const auto& c : Cases()) lines[c.name] = c.produce();
  return lines;
}

int Write(const char* path) {
  // Binary, so that '\n' is not turned into "\r\n" on Windows and both platforms write the same
  // bytes.
  std::ofstream file(path, std::ios::binary);
  for (const auto& [name, result] : Produce()) file << name << ' ' << result << '\n';
  // Closing flushes the buffer, so a write that fails this late still sets the stream's state.
  // That is why the test comes after it; it also catches a file that could not be opened.
  file.close();
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  return 0;
}

int Check(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot read %s (build and test the host build first)\n", path);
    // Not 1, so a file that is not there can be told from a real difference. The constant-time
    // probes use the same number for "skipped".
    return 77;
  }
  std::map<std::string, std::string> expected;
  for (std::string line; std::getline(file, line);) {
    // Accepts a file whose line ends were converted to "\r\n" on the way.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Splits at the first space only, as results contain spaces too: "crc16.len1 5 5" gives the
    // name "crc16.len1" and the result "5 5".
    const auto space = line.find(' ');
    // A result may be empty, and its line then ends with the space. If that space is stripped, the
    // line is ignored and the output is reported as "only here".
    if (space != std::string::npos) expected[line.substr(0, space)] = line.substr(space + 1);
  }
  const auto actual = Produce();
  int differences = 0;
  for (const auto& [name, result] : actual) {
    const auto it = expected.find(name);
    if (it == expected.end()) {
      std::printf("only here: %s %s\n", name.c_str(), result.c_str());
      ++differences;
    } else if (it->second != result) {
      std::printf("differs: %s\n  there: %s\n  here:  %s\n", name.c_str(), it->second.c_str(), result.c_str());
      ++differences;
    }
  }
  // The first loop walks this build's outputs and cannot notice names that exist only in the file.
  for (const auto& [name, result] : expected) {
    if (actual.count(name) == 0) {
      std::printf("only there: %s %s\n", name.c_str(), result.c_str());
      ++differences;
    }
  }
  // The first number counts this build's outputs; names found only in the file add to the
  // differences but not to it.
  std::printf("%zu outputs compared, %d differences\n", actual.size(), differences);
  return differences == 0 ? 0 : 1;
}

}  // namespace

// The try block covers the whole function, so a VectorError from parsing the inputs or from
// Cases() ends in a message and status 1, the same status as a difference.
int main(int argc, char** argv) try {
  if (argc == 3 && std::string(argv[1]) == "--write") return Write(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--check") return Check(argv[2]);
  std::fprintf(stderr, "usage: %s --write FILE | --check FILE\n", argv[0]);
  return 2;
} catch (const zel::vectors::VectorError& e) {
  std::fprintf(stderr, "%s\n", e.what());
  return 1;
}
