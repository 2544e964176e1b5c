// -j/--jobs: results computed ahead on a pool of threads and taken in the order they were
// asked for, so that a command writes the same bytes, messages and exit code with any number
// of jobs. With one job nothing runs ahead: each result is computed when it is taken, as
// the command did before it had jobs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChecksumLines.h"
#include "Tool.h"

namespace CLI {
class App;
}

namespace zeltool {

// Adds -j/--jobs N to `command` (decimal digits only; 0 for one per core).
void AddJobsOption(CLI::App& command, unsigned& jobs);

// The number of jobs `asked` stands for: itself, or one per usable core for 0.
unsigned JobsFor(unsigned asked);

// Threads that run the tasks posted to them, first posted first started. A thread is added
// at each post until there are `threads`, so that N tasks have min(N, threads) threads.
class JobPool {
 public:
  explicit JobPool(unsigned threads) : limit_(threads) {}
  // Waits for the tasks running; those not started are dropped.
  ~JobPool();
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  // False when no thread runs or can be started (the system has none to give): the caller
  // then runs the task itself.
  bool Post(std::function<void()> task);

 private:
  void Work();

  unsigned limit_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stop_ = false;
};

// Results of work asked for in order and taken back in that order. Work asked for `alone`
// (it reads only what may be read in any order: see ReadsAlone in Files.h) runs ahead on
// the pool when there is more than one job; any other is done when taken, on the taking
// thread, after everything before it was taken.
template <typename T>
class Ahead {
 public:
  explicit Ahead(unsigned jobs) : pool_(jobs > 1 ? jobs : 0), parallel_(jobs > 1) {}

  void Ask(std::function<T()> work, bool alone) {
    Entry entry{std::make_shared<std::packaged_task<Outcome()>>([work = std::move(work)] {
                  // A failure is carried as its code and words and thrown again by Take():
                  // an exception object never goes from one thread to another.
                  Outcome outcome;
                  try {
                    outcome.value = work();
                  } catch (const Failure& f) {
                    outcome.failed = true;
                    outcome.exitCode = f.exitCode();
                    outcome.message = f.what();
                  }
                  return outcome;
                }),
                {},
                false};
    entry.result = entry.task->get_future();
    if (parallel_ && alone) {
      std::shared_ptr<std::packaged_task<Outcome()>> task = entry.task;
      entry.posted = pool_.Post([task] { (*task)(); });
    }
    entries_.push_back(std::move(entry));
  }

  // The next result; throws the Failure its work threw.
  T Take() {
    Entry entry = std::move(entries_.front());
    entries_.pop_front();
    if (!entry.posted) (*entry.task)();
    Outcome outcome = entry.result.get();
    if (outcome.failed) throw Failure(outcome.exitCode, outcome.message);
    return std::move(outcome.value);
  }

 private:
  struct Outcome {
    T value{};
    bool failed = false;
    int exitCode = 0;
    std::string message;
  };
  struct Entry {
    std::shared_ptr<std::packaged_task<Outcome()>> task;
    std::future<Outcome> result;
    bool posted;  // on the pool; else run when taken
  };
  JobPool pool_;  // before entries_: its threads are joined after the entries are gone
  bool parallel_;
  std::deque<Entry> entries_;
};

// The lines of a checksum list read up to `window` lines ahead of the one handed out, each
// given to `ask` when it is read, so that the files they name are read meanwhile. A failure
// to read the list comes out where the lines before it end, as without the window; window 0
// reads each line when it is handed out.
class ListAhead {
 public:
  ListAhead(ChecksumList& lines, std::size_t window, std::function<void(const ListLine&)> ask)
      : lines_(lines), window_(window), ask_(std::move(ask)) {}
  bool Next(ListLine& line);

 private:
  ChecksumList& lines_;
  std::size_t window_;
  std::function<void(const ListLine&)> ask_;
  std::deque<ListLine> read_;
  std::exception_ptr failure_;
  bool ended_ = false;
};

}  // namespace zeltool
