// The zelencrypt tool's -j machinery (tools/zelencrypt/Jobs.h) on its own: results come back
// in the order asked for, whatever order the threads finish in; work that must not run
// ahead runs on the taking thread, in turn; a checksum list that fails part-way fails where
// the lines before it end. The tool's own tests (zelencrypt_jobs_test.py) compare its
// output with -j 1; these reach the cases a command line cannot make.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChecksumLines.h"
#include "Jobs.h"
#include "Tool.h"

namespace zeltool {
namespace {

TEST(JobsAhead, ResultsComeInTheOrderAskedWhateverTheyCost) {
  for (unsigned jobs : {1u, 2u, 7u}) {
    Ahead<int> ahead(jobs);
    const std::thread::id taker = std::this_thread::get_id();
    std::atomic<int> taken{0};
    constexpr int kCount = 60;
    for (int i = 0; i < kCount; ++i) {
      const bool alone = i % 5 != 0;
      ahead.Ask(
          [i, alone, taker, &taken]() -> int {
            // Later ones finish first: the order must come from the asking alone.
            std::this_thread::sleep_for(std::chrono::microseconds((kCount - i) % 7 * 300));
            if (!alone) {
              // Done in turn, on the taking thread, once everything before it was taken.
              EXPECT_EQ(std::this_thread::get_id(), taker);
              EXPECT_EQ(taken.load(), i);
            }
            if (i % 11 == 3) throw Failure(kIo, "input " + std::to_string(i));
            return i * i;
          },
          alone);
    }
    for (int i = 0; i < kCount; ++i, ++taken) {
      if (i % 11 == 3) {
        try {
          ahead.Take();
          ADD_FAILURE() << "input " << i << " should have failed";
        } catch (const Failure& f) {
          EXPECT_EQ(std::string(f.what()), "input " + std::to_string(i));
        }
        continue;
      }
      EXPECT_EQ(ahead.Take(), i * i) << "jobs " << jobs;
    }
  }
}

TEST(JobsAhead, WorkLeftUntakenIsDroppedSafely) {
  // A command that fails part-way leaves results asked for and never taken.
  Ahead<std::string> ahead(4);
  for (int i = 0; i < 20; ++i) ahead.Ask([i] { return std::string(1000, static_cast<char>('a' + i % 26)); }, true);
  EXPECT_EQ(ahead.Take(), std::string(1000, 'a'));
}

// A list of `lines` checksum lines (every third malformed) whose source fails after
// `failAfter` bytes, or never.
struct FailingList {
  std::string text;
  std::size_t failAfter;
  std::size_t at = 0;

  std::size_t Read(char* out, std::size_t n) {
    if (at >= failAfter) throw Failure(kIo, "list: Input/output error");
    n = std::min({n, text.size() - at, failAfter - at});
    std::memcpy(out, text.data() + at, n);
    at += n;
    return n;
  }
};

std::string ListText(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i)
    text +=
        i % 3 == 2 ? "not a line\n" : std::string(32, "0123456789abcdef"[i % 16]) + "  file" + std::to_string(i) + "\n";
  return text;
}

TEST(JobsAhead, AListFailingPartWayFailsWhereItsLinesEnd) {
  const std::string text = ListText(100);
  const std::size_t cut = text.find("file60\n");  // the failure comes in the middle of line 60
  for (std::size_t window : {std::size_t{0}, std::size_t{1}, std::size_t{8}, std::size_t{1000}}) {
    FailingList source{text, cut};
    LineSplitter splitter("MD5", 32);
    ChecksumList lines([&source](char* out, std::size_t n) { return source.Read(out, n); }, splitter, false, 7);
    std::vector<std::string> asked;
    ListAhead ahead(lines, window, [&asked](const ListLine& line) { asked.push_back(line.name); });
    ListLine line;
    std::size_t handed = 0;
    try {
      while (ahead.Next(line)) {
        EXPECT_EQ(line.number, handed + 1);
        EXPECT_EQ(line.wellFormed, handed % 3 != 2);
        if (line.wellFormed) {
          EXPECT_EQ(line.name, "file" + std::to_string(handed));
        }
        // Never more than `window` lines read ahead of the one handed out.
        EXPECT_LE(asked.size(), handed + 1 + window);
        ++handed;
      }
      ADD_FAILURE() << "the list's failure was lost (window " << window << ")";
    } catch (const Failure& f) {
      EXPECT_STREQ(f.what(), "list: Input/output error");
    }
    EXPECT_EQ(handed, 60u) << "window " << window;
    EXPECT_EQ(asked.size(), 60u);
  }
}

TEST(JobsAhead, AListIsReadToItsEnd) {
  const std::string text = ListText(25);
  for (std::size_t window : {std::size_t{0}, std::size_t{4}, std::size_t{100}}) {
    FailingList source{text, text.size() + 1};
    LineSplitter splitter("MD5", 32);
    ChecksumList lines([&source](char* out, std::size_t n) { return source.Read(out, n); }, splitter, false);
    std::size_t asked = 0, handed = 0;
    ListAhead ahead(lines, window, [&asked](const ListLine&) { ++asked; });
    ListLine line;
    while (ahead.Next(line)) ++handed;
    EXPECT_EQ(handed, 25u);
    EXPECT_EQ(asked, 25u);
    EXPECT_FALSE(ahead.Next(line));
  }
}

}  // namespace
}  // namespace zeltool
