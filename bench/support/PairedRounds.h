// Ours against a reference in one run: each benchmark iteration is one round that runs both,
// the order swapped every round, so both see the same machine state. Run pinned to one
// core (taskset -c N); an unpinned run is labelled "unpinned".
//
// A warm-up call of each side comes first, unmeasured; it also sets how many calls of each
// side make one round's turn (calls_per_turn), so that a turn lasts at least 100 us and the
// clock's granularity and a stray interrupt do not decide a ratio.
//
// Counters: ratio is the median over rounds of reference time / our time (1.0 is parity,
// above is faster), ratio_min and ratio_max its range; ours_Bps and ref_Bps the medians of
// each side's throughput. bytes_per_second counts both sides.
#pragma once

#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// `bytes` is what one call of either side processes. Register with ->UseManualTime():
// the reported time is that of one round (both sides).
template <typename Ours, typename Reference>
void PairedRounds(benchmark::State& state, std::size_t bytes, Ours&& ours, Reference&& reference) {
  if (!PinnedToOneCore()) state.SetLabel("unpinned");
  const double w0 = ThreadSeconds();
  ours();
  const double w1 = ThreadSeconds();
  reference();
  const double w2 = ThreadSeconds();
  constexpr double kMinTurn = 100e-6;
  const double shortest = std::max(std::min(w1 - w0, w2 - w1), 1e-9);
  const std::size_t calls =
      shortest >= kMinTurn ? 1 : std::min<std::size_t>(1 << 16, static_cast<std::size_t>(kMinTurn / shortest) + 1);
  auto oursTurn = [&] {
    for (std::size_t i = 0; i < calls; ++i) ours();
  };
  auto refTurn = [&] {
    for (std::size_t i = 0; i < calls; ++i) reference();
  };

  std::vector<double> ratios, oursTimes, refTimes;
  bool oursFirst = true;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    oursFirst ? oursTurn() : refTurn();
    const double t1 = ThreadSeconds();
    oursFirst ? refTurn() : oursTurn();
    const double t2 = ThreadSeconds();
    const double oursTime = oursFirst ? t1 - t0 : t2 - t1, refTime = oursFirst ? t2 - t1 : t1 - t0;
    if (oursTime > 0 && refTime > 0) {
      ratios.push_back(refTime / oursTime);
      oursTimes.push_back(oursTime);
      refTimes.push_back(refTime);
    }
    oursFirst = !oursFirst;
    state.SetIterationTime(t2 - t0);
  }
  state.counters["calls_per_turn"] = static_cast<double>(calls);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * calls * bytes));
  if (ratios.empty()) return;
  state.counters["ratio"] = Median(ratios);
  state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
  state.counters["ours_Bps"] = static_cast<double>(calls * bytes) / Median(oursTimes);
  state.counters["ref_Bps"] = static_cast<double>(calls * bytes) / Median(refTimes);
}

}  // namespace zelbench
