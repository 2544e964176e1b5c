// The code paths of the raw Base64 routines, against each other, against Crypto++'s
// encoder and against a plain transcription of the group arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

#include "encoding/Base64Avx2.h"
#include "encoding/Base64Avx512.h"
#include "encoding/Base64Codec.h"
#include "encoding/Base64Lenient.h"
#include "support/TestSupport.h"

namespace zeltest {
namespace {

using zel::base64::Path;
using ull = unsigned long long;

constexpr char kCanary = '\x5A';

constexpr Path kAllPaths[] = {Path::kPortable, Path::kAvx2, Path::kAvx512Vbmi};

// The paths this machine can run; each test compares them all.
std::vector<Path> Paths() {
  std::vector<Path> paths;
  for (Path p : kAllPaths)
    if (zel::base64::Supported(p)) paths.push_back(p);
  return paths;
}

const char* Name(Path p) {
  switch (p) {
    case Path::kAvx2:
      return "avx2";
    case Path::kAvx512Vbmi:
      return "avx512vbmi";
    case Path::kPortable:
      break;
  }
  return "portable";
}

std::string CryptoppEncode(const Bytes& in) {
  std::string text;
  CryptoPP::StringSource(reinterpret_cast<const CryptoPP::byte*>(in.data()), in.size(), true,
                         new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false));
  return text;
}

// Every group written in full, "=" and any other non-alphabet character as the value 99.
Bytes ReferenceDecodeAllGroups(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto value = [](char c) -> unsigned {
    const auto pos = alphabet.find(c);
    return pos == std::string::npos ? 99u : static_cast<unsigned>(pos);
  };
  Bytes out;
  for (std::size_t i = 0; i + 4 <= text.size(); i += 4) {
    const unsigned s0 = value(text[i]), s1 = value(text[i + 1]), s2 = value(text[i + 2]), s3 = value(text[i + 3]);
    out.push_back(static_cast<char>((s0 << 2) | (s1 >> 4)));
    out.push_back(static_cast<char>((s1 << 4) | (s2 >> 2)));
    out.push_back(static_cast<char>((s2 << 6) | s3));
  }
  return out;
}

// Encodes into a buffer of exactly N + 1 bytes.
std::string EncodeOn(Path path, const Bytes& in) {
  const ull needed = (in.size() + 2) / 3 * 4;
  std::vector<char> out(needed + 1, kCanary);
  ull stored = 0;
  EXPECT_EQ(RB_OK, zel::base64::Encode(path, out.data(), in.data(), out.size(), in.size(), &stored));
  EXPECT_EQ(needed, stored);
  EXPECT_EQ('\0', out[needed]);
  return std::string(out.data(), needed);
}

struct Decoded {
  RB_DECL_TYPE result;
  ull stored;
  Bytes out;  // the whole buffer, exactly D bytes
};

Decoded DecodeOn(Path path, const std::string& text) {
  const Bytes in(text.begin(), text.end());  // exactly sized
  Decoded d{RB_OK, 0, Bytes(text.size() / 4 * 3, kCanary)};
  d.result = zel::base64::Decode(path, d.out.data(), in.data(), d.out.size(), in.size(), &d.stored);
  return d;
}

TEST(Base64Paths, LargeBuffersAtEveryAlignment) {
  // Outputs this large take the cache-bypassing stores, which depend on the alignment.
  const std::size_t n = (5u << 20) + 1;
  const Bytes in = Pattern(n, 77);
  const std::string text = CryptoppEncode(in);
  for (Path p : Paths()) {
    for (std::size_t offset : {0u, 1u, 3u, 4u, 8u, 13u, 16u, 28u}) {
      SCOPED_TRACE(std::string(Name(p)) + " offset " + std::to_string(offset));
      std::vector<char> encoded(offset + text.size() + 1);
      ull stored = 0;
      ASSERT_EQ(RB_OK, zel::base64::Encode(p, encoded.data() + offset, in.data(), text.size() + 1, n, &stored));
      EXPECT_TRUE(std::equal(text.begin(), text.end(), encoded.begin() + static_cast<std::ptrdiff_t>(offset)));
      std::vector<char> decoded(offset + text.size() / 4 * 3);
      ASSERT_EQ(RB_OK, zel::base64::Decode(p, decoded.data() + offset, text.data(), text.size() / 4 * 3, text.size(),
                                           &stored));
      ASSERT_EQ(n, stored);
      EXPECT_TRUE(std::equal(in.begin(), in.end(), decoded.begin() + static_cast<std::ptrdiff_t>(offset)));
    }
  }
}

std::vector<std::size_t> Lengths() {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (std::size_t n : {1000u, 3069u, 3070u, 3072u, 3073u, 3075u, 4095u, 4096u, 65536u + 1, 1u << 20, (1u << 20) + 2})
    lengths.push_back(n);
  return lengths;
}

TEST(Base64Paths, EncodeMatchesCryptoppOnEveryPath) {
  for (std::size_t n : Lengths()) {
    const Bytes in = Pattern(n, static_cast<unsigned>(n) + 3);
    const std::string expected = CryptoppEncode(in);
    for (Path p : Paths()) {
      SCOPED_TRACE(std::string(Name(p)) + " n=" + std::to_string(n));
      EXPECT_EQ(expected, EncodeOn(p, in));
    }
  }
}

TEST(Base64Paths, DecodeRoundTripsAndWritesTheSameBytesOnEveryPath) {
  for (std::size_t n : Lengths()) {
    const Bytes in = Pattern(n, static_cast<unsigned>(n) + 11);
    const std::string text = CryptoppEncode(in);
    const Bytes reference = ReferenceDecodeAllGroups(text);
    for (Path p : Paths()) {
      SCOPED_TRACE(std::string(Name(p)) + " n=" + std::to_string(n));
      const Decoded d = DecodeOn(p, text);
      ASSERT_EQ(RB_OK, d.result);
      EXPECT_EQ(n, d.stored);
      // All D bytes, the meaningless ones from "=" included, as the group arithmetic gives.
      ASSERT_EQ(reference.size(), d.out.size());
      EXPECT_TRUE(std::equal(reference.begin(), reference.end(), d.out.begin()));
      EXPECT_TRUE(std::equal(in.begin(), in.end(), d.out.begin()));
    }
  }
}

// A text of `length` characters ending like Crypto++'s output of `length` / 4 * 3 - `pad` bytes.
std::string ValidText(std::size_t length, unsigned pad, unsigned seed) {
  const Bytes in = Pattern(length / 4 * 3 - pad, seed);
  return CryptoppEncode(in);
}

void ExpectRefusedOnEveryPath(const std::string& text, const std::string& trace) {
  for (Path p : Paths()) {
    SCOPED_TRACE(std::string(Name(p)) + " " + trace);
    const Decoded d = DecodeOn(p, text);
    ASSERT_EQ(RB_INVALID_CHARACTER, d.result);
    EXPECT_EQ(text.size() / 4 * 3, d.stored);
    for (char c : d.out) ASSERT_EQ(kCanary, c);
  }
}

TEST(Base64Paths, LargeTextRefusedWithoutWriting) {
  // Outputs past 4 MiB take the cache-bypassing stores (and on VBMI the decoding from the
  // end); a bad byte anywhere must still leave every byte of the output as it was.
  const std::string good = CryptoppEncode(Pattern((5u << 20) + 3, 41));
  for (std::size_t at : {std::size_t{0}, good.size() / 2 + 1, good.size() - 70, good.size() - 5}) {
    std::string text = good;
    text[at] = '*';
    ExpectRefusedOnEveryPath(text, "at " + std::to_string(at));
  }
}

TEST(Base64Paths, BadByteAtEachOffsetOfA100CharacterText) {
  const std::string good = ValidText(100, 0, 5);
  ASSERT_EQ(100u, good.size());
  for (const char bad : {'!', '\n', '\0', '\x80', '\xFF', '-', '_', '@', '[', '`', '{', '*', ':', '='}) {
    for (std::size_t at = 0; at < good.size(); ++at) {
      std::string text = good;
      text[at] = bad;
      // A single final "=" is padding, and valid.
      if (bad == '=' && at == 99) continue;
      ExpectRefusedOnEveryPath(text,
                               "byte " + std::to_string(static_cast<unsigned char>(bad)) + " at " + std::to_string(at));
    }
  }
}

TEST(Base64Paths, BadByteAtEachOffsetOfEveryShortText) {
  // Covers the ends of the vector loops: partial blocks, overlapping tails, short texts.
  for (std::size_t length = 4; length <= 160; length += 4) {
    for (unsigned pad = 0; pad <= 2; ++pad) {
      const std::string good = ValidText(length, pad, static_cast<unsigned>(length));
      for (std::size_t at = 0; at < length - pad; ++at) {
        std::string text = good;
        text[at] = '#';
        ExpectRefusedOnEveryPath(
            text, "length " + std::to_string(length) + " pad " + std::to_string(pad) + " at " + std::to_string(at));
      }
    }
  }
}

TEST(Base64Paths, BadByteInLongTexts) {
  // Long enough for the unrolled vector loops, the cache-bypassing stores excepted.
  for (std::size_t length : {4092u, 4096u, 4100u, 4104u, 10000u, 65536u}) {
    for (unsigned pad = 0; pad <= 2; ++pad) {
      const std::string good = ValidText(length, pad, static_cast<unsigned>(length + pad));
      std::vector<std::size_t> offsets;
      for (std::size_t at = 0; at < length - pad; at += 97) offsets.push_back(at);
      for (std::size_t back = 1; back <= 70 && back <= length - pad; ++back) offsets.push_back(length - pad - back);
      for (std::size_t at : offsets) {
        std::string text = good;
        text[at] = '\x80';
        ExpectRefusedOnEveryPath(
            text, "length " + std::to_string(length) + " pad " + std::to_string(pad) + " at " + std::to_string(at));
      }
    }
  }
}

// The vector checks on their own: every length from 0 to 130 for AVX2 and to 530 for VBMI
// (whole blocks, the unrolled loop, partial tails, texts shorter than one block), a bad
// byte at each place.
struct AlphabetCheck {
  const char* name;
  bool supported;
  bool (*check)(const std::uint8_t*, std::size_t);
  std::size_t maxLength;
};

void ExpectAlphabetCheckAtEveryLengthAndOffset(const AlphabetCheck& c) {
  if (!c.supported) GTEST_SKIP() << c.name << " is not available (CPU, operating system or build)";
  for (std::size_t length = 0; length <= c.maxLength; ++length) {
    const std::string text = CryptoppEncode(Pattern(length, 3)).substr(0, length);
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    if (bytes.size() < length) bytes.resize(length, 'A');
    EXPECT_TRUE(c.check(bytes.data(), bytes.size())) << c.name << " " << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (const std::uint8_t bad : {std::uint8_t{'='}, std::uint8_t{0}, std::uint8_t{0xFF}, std::uint8_t{0xC1}}) {
        std::vector<std::uint8_t> copy = bytes;
        copy[at] = bad;
        EXPECT_FALSE(c.check(copy.data(), copy.size())) << c.name << " " << length << " at " << at;
      }
    }
  }
}

TEST(Base64Paths, VectorAlphabetCheckAtEveryLengthAndOffset) {
  ExpectAlphabetCheckAtEveryLengthAndOffset(
      {"avx2", zel::base64::Avx2Supported(), zel::base64::avx2::AllInAlphabet, 130});
}

TEST(Base64Paths, VectorAlphabetCheckAtEveryLengthAndOffsetAvx512Vbmi) {
  ExpectAlphabetCheckAtEveryLengthAndOffset(
      {"avx512vbmi", zel::base64::Avx512VbmiSupported(), zel::base64::avx512::AllInAlphabet, 530});
}

TEST(Base64Paths, EveryByteValueIsJudgedByTheAlphabet) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string good = ValidText(96, 0, 9);
  for (int v = 0; v < 256; ++v) {
    const char c = static_cast<char>(v);
    const bool valid = alphabet.find(c) != std::string::npos;
    for (std::size_t at : {0u, 31u, 32u, 63u, 70u, 95u}) {
      std::string text = good;
      text[at] = c;
      for (Path p : Paths()) {
        SCOPED_TRACE(std::string(Name(p)) + " value " + std::to_string(v) + " at " + std::to_string(at));
        const Decoded d = DecodeOn(p, text);
        if (c == '=' && at == 95) {
          EXPECT_EQ(RB_OK, d.result);
        } else {
          EXPECT_EQ(valid ? RB_OK : RB_INVALID_CHARACTER, d.result);
        }
      }
    }
  }
}

TEST(Base64Paths, PadRulesAtTheEndOfALongText) {
  const std::string good = ValidText(200, 0, 21);
  struct Case {
    const char* ending;
    RB_DECL_TYPE result;
  };
  for (const Case& c : {Case{"A=", RB_OK}, Case{"==", RB_OK}, Case{"=A", RB_INVALID_CHARACTER}}) {
    std::string text = good;
    text.replace(text.size() - 2, 2, c.ending);
    for (Path p : Paths()) {
      SCOPED_TRACE(std::string(Name(p)) + " " + c.ending);
      EXPECT_EQ(c.result, DecodeOn(p, text).result);
    }
  }
  std::string three = good;
  three.replace(three.size() - 3, 3, "===");
  ExpectRefusedOnEveryPath(three, "three pads");
}

// Encoding in pieces of a multiple of 3 bytes, and decoding in pieces of a multiple of 4
// characters, each piece at the end of what came before, into buffers sized exactly for
// the whole: the same text and bytes as one call, on both paths. The lengths take the
// pieces through the vector paths' bulk and tails.
TEST(Base64Paths, PiecesGiveTheResultOfOneCall) {
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 31u, 32u, 33u, 95u, 96u, 97u, 300u, 1000u, 4097u, 10001u}) {
    const Bytes in = Pattern(n, static_cast<unsigned>(n) + 21);
    for (Path p : Paths()) {
      const std::string whole = EncodeOn(p, in);
      const Decoded once = DecodeOn(p, whole);
      ASSERT_EQ(RB_OK, once.result);
      for (std::size_t piece : {3u, 6u, 24u, 30u, 48u, 96u, 192u, 999u, 3072u}) {
        SCOPED_TRACE(std::string(Name(p)) + " n=" + std::to_string(n) + " piece=" + std::to_string(piece));
        std::vector<char> text(whole.size() + 1, kCanary);
        std::size_t at = 0;
        do {  // an empty input is one empty piece
          const std::size_t count = std::min(piece, n - at);
          const ull needed = (count + 2) / 3 * 4;
          ull stored = 0;
          ASSERT_EQ(RB_OK,
                    zel::base64::Encode(p, text.data() + at / 3 * 4, in.data() + at, needed + 1, count, &stored));
          ASSERT_EQ(needed, stored);
          at += piece;
        } while (at < n);
        EXPECT_EQ(whole + '\0', std::string(text.data(), text.size()));

        const std::size_t textPiece = piece / 3 * 4;
        Bytes out(whole.size() / 4 * 3, kCanary);
        std::size_t written = 0;
        for (std::size_t from = 0; from < whole.size(); from += textPiece) {
          const std::size_t count = std::min(textPiece, whole.size() - from);
          const Bytes chars(whole.begin() + static_cast<std::ptrdiff_t>(from),
                            whole.begin() + static_cast<std::ptrdiff_t>(from + count));  // exactly sized
          ull stored = 0;
          ASSERT_EQ(RB_OK, zel::base64::Decode(p, out.data() + written, chars.data(), count / 4 * 3, count, &stored));
          if (from + count < whole.size()) {
            ASSERT_EQ(count / 4 * 3, stored) << "a short piece before the end";
          }
          written += static_cast<std::size_t>(stored);
        }
        EXPECT_EQ(once.stored, written);
        EXPECT_EQ(ToHex(once.out), ToHex(out));
      }
    }
  }
}

// What pieces cannot show by themselves: one call refuses an "=" before the end, each
// piece ending in "=" is accepted, and only its short length tells that it is not last. A
// character outside the alphabet is refused by the piece holding it as by one call.
TEST(Base64Paths, PiecesEndingInPaddingAreShortAndOthersRefuseAsOneCall) {
  for (Path p : Paths()) {
    SCOPED_TRACE(Name(p));
    EXPECT_EQ(RB_INVALID_CHARACTER, DecodeOn(p, "QQ==QQ==").result);
    EXPECT_EQ(RB_INVALID_CHARACTER, DecodeOn(p, "QUI=QUJD").result);
    for (const char* piece : {"QQ==", "QUI="}) {
      const Decoded d = DecodeOn(p, piece);
      ASSERT_EQ(RB_OK, d.result);
      EXPECT_LT(d.stored, 3u);
    }
    const std::string bad = "QUJDQUJD!UJDQUJD";
    EXPECT_EQ(RB_INVALID_CHARACTER, DecodeOn(p, bad).result);
    EXPECT_EQ(RB_OK, DecodeOn(p, bad.substr(0, 8)).result);
    EXPECT_EQ(RB_INVALID_CHARACTER, DecodeOn(p, bad.substr(8)).result);
  }
}

TEST(Base64Paths, SelectedPathIsTheFastestSupported) {
  const Path expected = zel::base64::Avx512VbmiSupported() ? Path::kAvx512Vbmi
                        : zel::base64::Avx2Supported()     ? Path::kAvx2
                                                           : Path::kPortable;
  EXPECT_EQ(expected, zel::base64::SelectedPath());
}

// Each accelerated path, by name: run against the portable one here, or reported as skipped
// where this CPU (or the emulator) lacks its feature, so a quiet machine is seen as such.
class Base64PathAvailable : public ::testing::TestWithParam<Path> {};

TEST_P(Base64PathAvailable, MatchesPortableOnMisalignedBuffersAroundEveryVectorWidth) {
  const Path p = GetParam();
  if (!zel::base64::Supported(p)) GTEST_SKIP() << Name(p) << " is not available (CPU, operating system or build)";
  // Lengths around the 24- and 48-byte blocks and their unrolled pairs, from every start
  // within a 64-byte line, into outputs equally misaligned; the bytes around must stay.
  std::vector<std::size_t> lengths;
  for (std::size_t w : {24u, 48u, 96u, 192u, 256u, 768u})
    for (std::size_t k = 1; k <= 3; ++k)
      for (std::size_t d = 0; d <= 4; ++d) lengths.push_back(k * w + d), lengths.push_back(k * w - d);
  const Bytes source = Pattern(4096, 99);
  for (std::size_t n : lengths) {
    for (std::size_t offset = 0; offset < 64; offset += 7) {
      SCOPED_TRACE(std::string(Name(p)) + " n=" + std::to_string(n) + " offset=" + std::to_string(offset));
      const Bytes in(source.begin() + static_cast<std::ptrdiff_t>(offset),
                     source.begin() + static_cast<std::ptrdiff_t>(offset + n));
      const std::size_t textLength = (n + 2) / 3 * 4;
      std::vector<char> expected(textLength + 1 + 2 * 64, kCanary), got = expected;
      ull a = 0, b = 0;
      ASSERT_EQ(RB_OK, zel::base64::Encode(Path::kPortable, expected.data() + 64, in.data(), textLength + 1, n, &a));
      ASSERT_EQ(RB_OK, zel::base64::Encode(p, got.data() + 64 + offset % 13, in.data(), textLength + 1, n, &b));
      ASSERT_EQ(a, b);
      EXPECT_EQ(std::string(expected.data(), 64), std::string(got.data(), 64));
      EXPECT_EQ(std::string(expected.data() + 64, textLength + 1),
                std::string(got.data() + 64 + offset % 13, textLength + 1));

      // And back, from a misaligned copy of the text, into an output with a guard zone.
      const std::string text(expected.data() + 64, textLength);
      std::string shifted(offset, '#');
      shifted += text;
      const std::size_t d = textLength / 4 * 3;
      std::vector<char> back(d + 2 * 64, kCanary), backPortable = back;
      ASSERT_EQ(RB_OK, zel::base64::Decode(Path::kPortable, backPortable.data() + 64, text.data(), d, textLength, &a));
      ASSERT_EQ(RB_OK,
                zel::base64::Decode(p, back.data() + 64 + offset % 13, shifted.data() + offset, d, textLength, &b));
      ASSERT_EQ(a, b);
      EXPECT_EQ(ToHex(Bytes(backPortable.begin() + 64, backPortable.begin() + 64 + static_cast<std::ptrdiff_t>(d))),
                ToHex(Bytes(back.begin() + 64 + static_cast<std::ptrdiff_t>(offset % 13),
                            back.begin() + 64 + static_cast<std::ptrdiff_t>(offset % 13 + d))));
      for (std::size_t i = 0; i < back.size(); ++i) {
        if (i >= 64 + offset % 13 && i < 64 + offset % 13 + d) continue;
        ASSERT_EQ(kCanary, back[i]) << "written outside the output at " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Base64, Base64PathAvailable, ::testing::Values(Path::kAvx2, Path::kAvx512Vbmi),
                         [](const ::testing::TestParamInfo<Path>& info) { return std::string(Name(info.param)); });

// ---- the decoding that skips characters outside the alphabet ------------------------------

using zel::base64::CompactPath;

const char* Name(CompactPath p) {
  switch (p) {
    case CompactPath::kAvx2:
      return "avx2";
    case CompactPath::kAvx512Vbmi2:
      return "avx512vbmi2";
    case CompactPath::kPortable:
      break;
  }
  return "portable";
}

std::string CryptoppDecode(const std::string& text) {
  std::string bytes;
  CryptoPP::StringSource(reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size(), true,
                         new CryptoPP::Base64Decoder(new CryptoPP::StringSink(bytes)));
  return bytes;
}

// `text` cut into lines of `width` characters, each ended by `eol`.
std::string Lines(const std::string& text, std::size_t width, const std::string& eol) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += width) out.append(text, at, width).append(eol);
  return out;
}

// Texts with line breaks (coreutils' 76 columns, MIME's 76 with CR LF, PEM's 64) of many
// lengths, and the same with junk, an "=" inside or a lone final character.
std::vector<std::string> SkippingCases() {
  std::vector<std::string> cases;
  std::uint32_t x = 12345;
  auto next = [&x] { return x = x * 1103515245u + 12345u, x >> 8; };
  const std::string junk("=\r\n \t!-_\0\x80\xFF", 11);
  for (std::size_t n : {1u, 2u, 3u, 4u, 5u, 56u, 57u, 58u, 100u, 767u, 3000u, 12287u, 12289u, 40000u}) {
    const std::string text = CryptoppEncode(Pattern(n, static_cast<unsigned>(n)));
    cases.push_back(Lines(text, 76, "\n"));
    cases.push_back(Lines(text, 76, "\r\n"));
    cases.push_back(Lines(text, 64, "\n"));
    std::string inside = Lines(text, 76, "\n");
    inside.insert(inside.size() / 2, "==");
    cases.push_back(inside);
    cases.push_back(Lines(text, 76, "\n") + "Q\n");
    std::string junked = Lines(text, 76, "\n");
    for (std::size_t k = 0; k < 1 + junked.size() / 50; ++k)
      junked.insert(next() % (junked.size() + 1), 1, junk[next() % junk.size()]);
    cases.push_back(junked);
  }
  return cases;
}

class Base64CompactPathAvailable : public ::testing::TestWithParam<CompactPath> {};

// Every length up to 300 from several starts, with junk at densities from none to all, into
// an output of exactly the text's length: the same count and bytes as the portable code.
TEST_P(Base64CompactPathAvailable, CompactionMatchesPortableAtEveryLengthAndDensity) {
  const CompactPath p = GetParam();
  if (!zel::base64::Supported(p)) GTEST_SKIP() << Name(p) << " is not available (CPU, operating system or build)";
  const Bytes source = Pattern(400, 5);
  for (unsigned density : {0u, 1u, 8u, 50u, 100u}) {
    for (std::size_t n = 0; n <= 300; ++n) {
      for (std::size_t offset : {0u, 1u, 31u}) {
        std::string text = CryptoppEncode(Pattern(n, static_cast<unsigned>(n + density))).substr(0, n);
        for (std::size_t i = 0; i < text.size(); ++i)
          if (static_cast<unsigned char>(source[(i * 7 + offset) % source.size()]) % 100 < density)
            text[i] =
                source[(i + offset) % source.size()] & 1 ? '\n' : static_cast<char>(source[i % source.size()] | 0x80);
        const std::string shifted = std::string(offset, '!') + text;
        std::vector<unsigned char> expected(n + 1, 0xA5), got(n + 1, 0xA5);
        const std::size_t a = zel::base64::CompactAlphabet(CompactPath::kPortable, text.data(), n, expected.data());
        const std::size_t b = zel::base64::CompactAlphabet(p, shifted.data() + offset, n, got.data());
        ASSERT_EQ(a, b) << Name(p) << " n=" << n << " density=" << density << " offset=" << offset;
        ASSERT_EQ(std::string(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(a)),
                  std::string(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(b)))
            << Name(p) << " n=" << n << " density=" << density << " offset=" << offset;
        ASSERT_EQ(0xA5, got[n]) << "written past the room";
      }
    }
  }
}

// The skipping decoder on each compaction path with each decode path: Crypto++'s bytes.
TEST_P(Base64CompactPathAvailable, SkippingDecodeGivesTheCryptoppBytesOnEveryDecodePath) {
  const CompactPath p = GetParam();
  if (!zel::base64::Supported(p)) GTEST_SKIP() << Name(p) << " is not available (CPU, operating system or build)";
  for (const std::string& text : SkippingCases()) {
    const std::string expected = CryptoppDecode(text);
    const std::size_t body = zel::base64::BodyLength(text.data(), text.size());
    for (Path decode : Paths()) {
      std::vector<unsigned char> out(body * 3 / 4 + 1, 0xA5);
      const std::size_t n = zel::base64::LenientDecode(decode, p, out.data(), text.data(), body);
      ASSERT_EQ(expected.size(), n) << Name(p) << "/" << Name(decode) << " length " << text.size();
      ASSERT_EQ(ToHex(expected.data(), expected.size()), ToHex(reinterpret_cast<const char*>(out.data()), n))
          << Name(p) << "/" << Name(decode) << " length " << text.size();
      ASSERT_EQ(0xA5, out.back()) << "written past the bound";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Base64, Base64CompactPathAvailable,
                         ::testing::Values(CompactPath::kPortable, CompactPath::kAvx2, CompactPath::kAvx512Vbmi2),
                         [](const ::testing::TestParamInfo<CompactPath>& info) {
                           return std::string(Name(info.param));
                         });

TEST(Base64Paths, SelectedCompactPathIsTheFastestSupported) {
  const CompactPath expected = zel::base64::Avx512Vbmi2Supported() ? CompactPath::kAvx512Vbmi2
                               : zel::base64::Avx2Supported()      ? CompactPath::kAvx2
                                                                   : CompactPath::kPortable;
  EXPECT_EQ(expected, zel::base64::SelectedCompactPath());
}

}  // namespace
}  // namespace zeltest
