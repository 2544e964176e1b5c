#include "Progress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <CLI/CLI.hpp>

#include "Files.h"

namespace zeltool {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTick = std::chrono::milliseconds(100);       // at most ten redraws a second
constexpr auto kFirstDraw = std::chrono::milliseconds(300);  // a quick command shows nothing
constexpr auto kRateWindow = std::chrono::seconds(5);        // the rate of the last seconds
constexpr std::size_t kMaxWidth = 200;

std::atomic<bool> g_wanted{false};  // --progress was given
std::atomic<std::uint64_t> g_done{0};
std::atomic<std::int64_t> g_total{-1};
std::atomic<bool> g_totalKnown{false};  // g_total is settled (ExpectInputs or the first input)
std::once_flag g_started;

// Standard error is written under this lock, by the meter and by every message.
std::mutex g_screen;
std::condition_variable g_wake;
bool g_stop = false;                  // under g_screen
std::thread g_ticker;                 // under g_screen until it is joined
std::atomic<std::size_t> g_shown{0};  // the width of the meter's line on screen
char g_eraser[kMaxWidth + 1];         // "\r" and blanks, for the signal handlers

std::string Bytes(double n) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  std::size_t unit = 0;
  while (n >= 1024 && unit + 1 < sizeof kUnits / sizeof *kUnits) n /= 1024, ++unit;
  char text[32];
  if (unit == 0)
    std::snprintf(text, sizeof text, "%.0f B", n);
  else
    std::snprintf(text, sizeof text, "%.1f %s", n, kUnits[unit]);
  return text;
}

std::string Duration(double seconds) {
  const auto s = static_cast<unsigned long long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%llu:%02llu", s / 60, s % 60);
  return text;
}

// "1.5 GiB of 4.0 GiB (37%), 812.3 MiB/s, 0:03 left"; without a total, "1.5 GiB, 812.3 MiB/s".
std::string MeterText(std::uint64_t done, std::int64_t total, double rate) {
  std::string text = Bytes(static_cast<double>(done));
  if (total >= 0) {
    const auto whole = static_cast<std::uint64_t>(total);
    const unsigned percent = whole ? static_cast<unsigned>(std::min<std::uint64_t>(done, whole) * 100 / whole) : 100;
    text += " of " + Bytes(static_cast<double>(whole)) + " (" + std::to_string(percent) + "%)";
  }
  if (rate > 0) text += ", " + Bytes(rate) + "/s";
  if (total >= 0 && rate > 0 && done < static_cast<std::uint64_t>(total))
    text += ", " + Duration(static_cast<double>(static_cast<std::uint64_t>(total) - done) / rate) + " left";
  return text;
}

void Put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

// Under g_screen.
void Wipe() {
  const std::size_t shown = g_shown.exchange(0);
  if (shown) Put("\r" + std::string(shown, ' ') + "\r");
}

// Under g_screen. Never wider than the terminal, so that the line never wraps and "\r"
// always reaches its start.
void Draw(const std::string& meter) {
  const unsigned columns = StderrColumns();
  std::string text = meter.substr(0, std::min<std::size_t>(kMaxWidth, columns > 1 ? columns - 1 : 79));
  const std::size_t shown = g_shown.load();
  const std::size_t width = text.size();
  if (shown > width) text.append(shown - width, ' ');  // what is left of a longer line
  Put("\r" + text);
  g_shown.store(width);
}

// The meter's thread: draws until EndProgress, the rate over the last seconds.
void Tick() {
  const Clock::time_point start = Clock::now();
  std::deque<std::pair<Clock::time_point, std::uint64_t>> samples{{start, g_done.load()}};
  std::unique_lock<std::mutex> lock(g_screen);
  Clock::time_point next = start + kFirstDraw;
  while (!g_wake.wait_until(lock, next, [] { return g_stop; })) {
    const Clock::time_point now = Clock::now();
    const std::uint64_t done = g_done.load();
    while (samples.size() > 1 && now - samples[1].first >= kRateWindow) samples.pop_front();
    const double seconds = std::chrono::duration<double>(now - samples.front().first).count();
    const double rate = seconds > 0 ? static_cast<double>(done - samples.front().second) / seconds : 0;
    samples.emplace_back(now, done);
    Draw(MeterText(done, g_total.load(), rate));
    next = now + kTick;
  }
  Wipe();
}

void Start() {
  if (!g_wanted.load()) return;
  std::call_once(g_started, [] {
    if (!StderrIsTerminal()) return;
    std::memset(g_eraser, ' ', sizeof g_eraser);
    g_eraser[0] = '\r';
    std::lock_guard<std::mutex> lock(g_screen);
    if (!g_stop) g_ticker = std::thread(Tick);
  });
}

}  // namespace

void AddProgressOption(CLI::App& command) {
  if (command.get_option_no_throw("FILE"))
    command.add_flag_callback(
        "--progress", [] { g_wanted = true; },
        "a meter on standard error when it is a terminal: bytes read of the total, rate, time left");
  for (CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) AddProgressOption(*sub);
}

void ProgressInputOpened(std::int64_t knownSize) {
  bool settled = false;
  if (g_totalKnown.compare_exchange_strong(settled, true)) g_total = knownSize;
  Start();
}

void ExpectInputs(const std::vector<std::string>& paths) {
  if (!g_wanted.load()) return;
  std::int64_t total = 0;
  for (const std::string& path : paths) {
    const std::int64_t size = RegularFileSize(path);
    if (size < 0) {
      total = -1;
      break;
    }
    total += size;
  }
  g_total = total;
  g_totalKnown = true;
  Start();
}

void ExpectUnknownInputs() {
  g_total = -1;
  g_totalKnown = true;
  Start();
}

void ProgressCount(std::size_t n) noexcept { g_done.fetch_add(n, std::memory_order_relaxed); }

void EndProgress() noexcept {
  std::thread ticker;
  {
    std::lock_guard<std::mutex> lock(g_screen);
    g_stop = true;
    ticker = std::move(g_ticker);
  }
  g_wake.notify_all();
  if (ticker.joinable()) ticker.join();
}

ProgressPause::ProgressPause(bool needed) {
  if (!needed || !g_wanted.load()) return;
  g_screen.lock();
  held_ = true;
  Wipe();
}

ProgressPause::~ProgressPause() {
  if (held_) g_screen.unlock();
}

std::size_t ProgressEraser(const char*& text) noexcept {
  text = g_eraser;
  const std::size_t shown = g_shown.load();
  return shown ? std::min(shown, kMaxWidth) + 1 : 0;
}

}  // namespace zeltool
