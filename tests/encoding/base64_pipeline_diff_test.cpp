// CZelBase64::Encode and Decode against the Crypto++ pipelines they once ran through
// (StringSource into Base64Encoder / Base64Decoder into a StringSink), kept here as the
// reference: every text, however malformed, must give exactly the pipeline's bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

#include <zelencrypt/CZelBase64.h>

#include "support/TestSupport.h"

namespace zeltest {
namespace {

std::string PipelineEncode(const std::string& data) {
  std::string text;
  CryptoPP::StringSource(reinterpret_cast<const CryptoPP::byte*>(data.data()), data.size(), true,
                         new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false, 72));
  return text;
}

std::string PipelineDecode(const std::string& text) {
  std::string bytes;
  CryptoPP::StringSource(reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size(), true,
                         new CryptoPP::Base64Decoder(new CryptoPP::StringSink(bytes)));
  return bytes;
}

// Both Decode overloads against the pipeline; the text sits in a buffer of exactly its size
// so that AddressSanitizer sees any read past it. Returns true when all agree.
::testing::AssertionResult DecodesAsPipeline(const std::string& text) {
  const std::string expected = PipelineDecode(text);
  const Bytes in(text.begin(), text.end());
  Output out;
  const int result = CZelBase64::Decode(in.data(), static_cast<unsigned int>(in.size()), out.slot());
  if (result != static_cast<int>(expected.size()))
    return ::testing::AssertionFailure() << "char** Decode returned " << result << ", pipeline gave " << expected.size()
                                         << " bytes for " << ToHex(in);
  if (ToHex(out.get(), expected.size()) != ToHex(expected.data(), expected.size()) ||
      out.get()[expected.size()] != '\0')
    return ::testing::AssertionFailure() << "char** Decode bytes differ for " << ToHex(in);
  const std::string asString = CZelBase64::Decode(in.data(), static_cast<unsigned int>(in.size()));
  if (asString != expected)
    return ::testing::AssertionFailure() << "string Decode gave " << ToHex(asString.data(), asString.size())
                                         << ", pipeline " << ToHex(expected.data(), expected.size()) << " for "
                                         << ToHex(in);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult EncodesAsPipeline(const std::string& data) {
  const std::string expected = PipelineEncode(data);
  const Bytes in(data.begin(), data.end());
  Output out;
  const int result = CZelBase64::Encode(in.data(), static_cast<unsigned int>(in.size()), out.slot());
  if (result != static_cast<int>(expected.size()) || std::string(out.get()) != expected)
    return ::testing::AssertionFailure() << "char** Encode differs for " << data.size() << " bytes";
  if (CZelBase64::Encode(in.data(), static_cast<unsigned int>(in.size())) != expected)
    return ::testing::AssertionFailure() << "string Encode differs for " << data.size() << " bytes";
  return ::testing::AssertionSuccess();
}

// ---- the decoder's rules, one case each --------------------------------------------------------

struct RuleCase {
  const char* name;
  std::string text;
};
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class Base64PipelineRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(Base64PipelineRules, DecodeGivesThePipelinesBytes) { EXPECT_TRUE(DecodesAsPipeline(GetParam().text)); }

std::string Clean(std::size_t n, unsigned seed) {
  const Bytes b = Pattern(n / 4 * 3 + 3, seed);
  return PipelineEncode(std::string(b.begin(), b.end())).substr(0, n);
}

std::string With(std::string text, std::size_t at, const std::string& insert) { return text.insert(at, insert); }

const RuleCase kRuleCases[] = {
    {"LoneCharacter", "Q"},
    {"FinalGroupOfTwo", "QUJDQQ"},
    {"FinalGroupOfThree", "QUJDQUI"},
    {"FinalLoneCharacter", "QUJDQ"},
    {"LoneCharacterAfterJunk", "QUJD\r\nQ\r\n"},
    {"PadInside", "QQ==QQ=="},
    {"PadInsideThenGroupOfThree", "QUJDRA==QUJ"},
    {"PadFirst", "=QUJD"},
    {"OnlyPads", "========"},
    {"PadAfterOneCharacter", "Q==="},
    {"NulBytes", std::string("QU\0JD\0", 6)},
    {"HighBytes", "\x80QU\xFFJD\xC3\xA9"},
    {"UrlAlphabetSkipped", "-_QUJD-_"},
    {"JunkEverywhere", " !Q@U#J$D%\t"},
    {"TrailingJunkOnly", "QUJDREVG \r\n\t==\x01"},
    {"LeadingJunkOnly", "\r\n  ==QUJDREVG"},
    {"MimeLines", Clean(76, 1) + "\r\n" + Clean(76, 2) + "\r\n" + Clean(40, 3) + "==\r\n"},
    // The clean runs are decoded in large steps and junk switches to compaction: junk placed
    // around those steps' edges.
    {"JunkAtFirstStepEdge", With(Clean(40000, 4), 16384, "\n")},
    {"JunkJustBeforeStepEdge", With(Clean(40000, 5), 16383, "\n")},
    {"JunkJustAfterStepEdge", With(Clean(40000, 6), 16385, "\n")},
    {"PadAtStepEdge", With(Clean(40000, 7), 16382, "==")},
    {"PadEndingFirstStep", With(Clean(40000, 8), 16384, "=")},
    {"JunkInLastPartialGroup", With(Clean(40002, 9), 40000, "!")},
    {"JunkEveryCompactionChunk",
     [] {
       std::string t = Clean(50000, 10);
       for (std::size_t at = 8000; at < t.size(); at += 8189) t.insert(at, " ");
       return t;
     }()},
    {"JunkBeforeFinalCharacter", With(Clean(32769, 11), 32768, "\n")},
    {"LongUnpaddedTwoOver", Clean(65538, 12)},
    {"LongUnpaddedThreeOver", Clean(65539, 13)},
    {"LongLoneCharacterOver", Clean(65537, 14)},
};

INSTANTIATE_TEST_SUITE_P(Cases, Base64PipelineRules, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- exhaustive short texts and random long ones -----------------------------------------------

// Every text of 1 to 5 characters over symbols that stand for each class the decoder tells
// apart: alphabet characters from each range, "=", a line break, other ASCII, a zero byte,
// a high byte.
TEST(Base64PipelineDiff, EveryShortTextOverEachCharacterClass) {
  const std::string symbols("Qg/+=\n!\0\xF0", 9);
  for (std::size_t length = 1; length <= 5; ++length) {
    std::vector<std::size_t> digit(length, 0);
    for (;;) {
      std::string text(length, ' ');
      for (std::size_t i = 0; i < length; ++i) text[i] = symbols[digit[i]];
      ASSERT_TRUE(DecodesAsPipeline(text));
      std::size_t i = 0;
      while (i < length && ++digit[i] == symbols.size()) digit[i++] = 0;
      if (i == length) break;
    }
  }
}

// Random texts: clean Base64 with junk sprinkled at various densities, and random bytes.
TEST(Base64PipelineDiff, RandomTextsDecodeAsThePipeline) {
  std::mt19937 rng(20240613);
  const std::string junk("=\r\n \t!-_.\0\x80\xFF", 13);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const std::size_t n = round % 10 == 0 ? 1 + rng() % 70000 : 1 + rng() % 600;
    std::string text;
    if (round % 4 == 3) {
      text.resize(n);
      for (auto& c : text) c = static_cast<char>(rng());
    } else {
      text = Clean(n, static_cast<unsigned>(round));
      if (round % 2 == 0) text += std::string(rng() % 3, '=');
      // From none to one junk character in 4.
      const unsigned inserts = round % 4 == 0 ? 0 : static_cast<unsigned>(rng() % (1 + n / (1 + rng() % 64)));
      for (unsigned i = 0; i < inserts; ++i) text.insert(rng() % (text.size() + 1), 1, junk[rng() % junk.size()]);
    }
    ASSERT_TRUE(DecodesAsPipeline(text));
  }
}

// Text in lines (coreutils' 76 columns with LF, MIME's with CR LF, PEM's 64) of every length
// to 400 and some long ones, as written and with an "=" inside, junk in a line, or a lone
// character after the last line.
TEST(Base64PipelineDiff, LinesOfManyLengthsDecodeAsThePipeline) {
  auto lines = [](const std::string& text, std::size_t width, const char* eol) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); at += width) out.append(text, at, width).append(eol);
    return out;
  };
  std::vector<std::size_t> sizes;
  for (std::size_t n = 1; n <= 400; ++n) sizes.push_back(n);
  for (std::size_t n : {12287u, 12288u, 12289u, 65536u, 100001u}) sizes.push_back(n);
  for (std::size_t n : sizes) {
    SCOPED_TRACE(n);
    const Bytes b = Pattern(n, static_cast<unsigned>(n));
    const std::string text = PipelineEncode(std::string(b.begin(), b.end()));
    std::string oneLine;
    for (char c : text)
      if (c != '\n') oneLine.push_back(c);
    const std::string lf = lines(oneLine, 76, "\n");
    ASSERT_TRUE(DecodesAsPipeline(lf));
    ASSERT_TRUE(DecodesAsPipeline(lines(oneLine, 76, "\r\n")));
    ASSERT_TRUE(DecodesAsPipeline(lines(oneLine, 64, "\n")));
    ASSERT_TRUE(DecodesAsPipeline(With(lf, lf.size() / 2, "==")));
    ASSERT_TRUE(DecodesAsPipeline(With(lf, lf.size() / 3, "\x80 !")));
    ASSERT_TRUE(DecodesAsPipeline(lf + "Q\n"));
  }
}

TEST(Base64PipelineDiff, EncodeEveryLengthUpTo300AndRandomLongOnes) {
  for (std::size_t n = 1; n <= 300; ++n) {
    const Bytes b = Pattern(n, static_cast<unsigned>(n));
    ASSERT_TRUE(EncodesAsPipeline(std::string(b.begin(), b.end())));
  }
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    const Bytes b = Pattern(1 + rng() % 200000, static_cast<unsigned>(round));
    ASSERT_TRUE(EncodesAsPipeline(std::string(b.begin(), b.end())));
  }
}

}  // namespace
}  // namespace zeltest
