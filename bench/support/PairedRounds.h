// Ours against references in one run, the one loop of every paired bench: each benchmark
// iteration is one round in which every contender takes a turn of calls, the order rotated
// by one every round (for two: swapped), so all see the same machine state. Run pinned to
// one core (taskset -c N); an unpinned run is labelled "unpinned".
//
// Warm-up turns of each contender come first, unmeasured. A turn makes a fixed number of
// calls (Turn::Calls) or as many as make the fastest contender's turn last at least a given
// time (Turn::AtLeast: doubled from one call in the warm-up turns), so that the clock's
// granularity and a stray interrupt do not decide a ratio.
//
// A contender is a name and one call (MakeContender). RunRounds hands back every turn's
// time; a figure is the median of the per-round ratios with its min..max (SetSpread).
// PairedRounds is the common case, ours against one reference; RunAlone the unpaired rows
// (one call an iteration).
//
// PairedRounds's counters: ratio is the median over rounds of reference time / our time
// (1.0 is parity, above is faster), ratio_min and ratio_max its range; ours_Bps and ref_Bps
// the medians of each side's throughput; calls_per_turn. bytes_per_second counts both sides.
#pragma once

#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace zelbench {

// CPU time of this thread: time the scheduler gives to other processes is not counted.
inline double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline bool PinnedToOneCore() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) == 1;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 != 0 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// An unpaired row: one call per iteration, `bytes` counted for each.
template <typename Call>
void RunAlone(benchmark::State& state, std::size_t bytes, Call&& call) {
  for (auto _ : state) call();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// One contender, by name: turn(calls) makes that many calls of it.
struct Contender {
  std::string name;
  std::function<void(std::size_t)> turn;
};

// A contender from one call (a lambda capturing its buffers by reference; it is copied): the
// calls of a turn run in one loop with the call inlined, so only the turn is an indirect call.
template <typename Call>
Contender MakeContender(std::string name, Call call) {
  return {std::move(name), [call](std::size_t calls) mutable {
            for (std::size_t i = 0; i < calls; ++i) call();
          }};
}

// How many calls of each contender one turn makes.
struct Turn {
  static Turn Calls(std::size_t calls) { return {0, calls}; }
  static Turn AtLeast(double seconds) { return {seconds, 0}; }
  double seconds;
  std::size_t calls;
};

// What one benchmark iteration reports as its time and bytes: the whole round (every turn),
// or one call of the first contender (its own speed).
enum class Report { kRound, kFirstCall };

struct RoundTimes {
  std::size_t calls = 0;                     // of each contender in one turn
  std::vector<std::vector<double>> seconds;  // [contender][round]: the time of its turn

  // Per round, the turn time of contender `over` divided by that of `under`.
  std::vector<double> Ratios(std::size_t over, std::size_t under) const {
    std::vector<double> ratios;
    for (std::size_t r = 0; r < seconds[over].size() && r < seconds[under].size(); ++r)
      if (seconds[over][r] > 0 && seconds[under][r] > 0) ratios.push_back(seconds[over][r] / seconds[under][r]);
    return ratios;
  }
};

// The warm-up turns, unmeasured; returns the calls one turn makes.
inline std::size_t WarmUp(const std::vector<Contender>& contenders, Turn turn) {
  if (turn.calls != 0) {
    for (const Contender& c : contenders) c.turn(turn.calls);
    return turn.calls;
  }
  constexpr std::size_t kMostCalls = std::size_t{1} << 24;
  for (std::size_t calls = 1;; calls *= 2) {
    double fastest = std::numeric_limits<double>::infinity();
    for (const Contender& c : contenders) {
      const double t0 = ThreadSeconds();
      c.turn(calls);
      fastest = std::min(fastest, ThreadSeconds() - t0);
    }
    if (fastest >= turn.seconds || calls >= kMostCalls) return calls;
  }
}

// `bytes` is what one call of any contender processes (0: no bytes_per_second). Register
// with ->UseManualTime().
inline RoundTimes RunRounds(benchmark::State& state, const std::vector<Contender>& contenders, std::size_t bytes,
                            Turn turn, Report report = Report::kRound) {
  if (!PinnedToOneCore()) state.SetLabel("unpinned");
  const std::size_t n = contenders.size();
  RoundTimes times;
  times.calls = WarmUp(contenders, turn);
  times.seconds.resize(n);
  // The clock at the start of a round and after each turn; the turn times are stored after the round.
  std::vector<double> turnEnds(n + 1);
  std::size_t round = 0;
  for (auto _ : state) {
    turnEnds[0] = ThreadSeconds();
    for (std::size_t k = 0; k < n; ++k) {
      contenders[(round + k) % n].turn(times.calls);
      turnEnds[k + 1] = ThreadSeconds();
    }
    for (std::size_t k = 0; k < n; ++k) times.seconds[(round + k) % n].push_back(turnEnds[k + 1] - turnEnds[k]);
    state.SetIterationTime(report == Report::kRound ? turnEnds[n] - turnEnds[0]
                                                    : times.seconds[0].back() / static_cast<double>(times.calls));
    ++round;
  }
  const std::size_t perIteration = report == Report::kRound ? n * times.calls * bytes : bytes;
  if (bytes != 0) state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * perIteration));
  return times;
}

// A figure: the median of the per-round values, with their range.
struct Spread {
  double median = 0, min = 0, max = 0;
};

inline Spread SpreadOf(const std::vector<double>& values) {
  if (values.empty()) return {};
  return {Median(values), *std::min_element(values.begin(), values.end()),
          *std::max_element(values.begin(), values.end())};
}

// `key` the median, `key`_min and `key`_max the range (none without values).
inline void SetSpread(benchmark::State& state, const std::string& key, const std::vector<double>& values) {
  if (values.empty()) return;
  const Spread spread = SpreadOf(values);
  state.counters[key] = spread.median;
  state.counters[key + "_min"] = spread.min;
  state.counters[key + "_max"] = spread.max;
}

// Ours against one reference, each turn at least 100 us. `bytes` is what one call of either
// side processes; the reported time is that of one round (both sides).
template <typename Ours, typename Reference>
void PairedRounds(benchmark::State& state, std::size_t bytes, Ours&& ours, Reference&& reference) {
  const RoundTimes times =
      RunRounds(state, {MakeContender("ours", [&] { ours(); }), MakeContender("reference", [&] { reference(); })},
                bytes, Turn::AtLeast(100e-6));
  state.counters["calls_per_turn"] = static_cast<double>(times.calls);
  const std::vector<double> ratios = times.Ratios(1, 0);
  if (ratios.empty()) return;
  SetSpread(state, "ratio", ratios);
  const double turnBytes = static_cast<double>(times.calls * bytes);
  state.counters["ours_Bps"] = turnBytes / Median(times.seconds[0]);
  state.counters["ref_Bps"] = turnBytes / Median(times.seconds[1]);
}

}  // namespace zelbench
