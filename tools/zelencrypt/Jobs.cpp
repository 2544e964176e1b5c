/*
 * Checks the --jobs count, runs posted tasks on a pool of threads and reads checksum lines ahead
 * of their use. Post() queues a task and Work() takes it on a pool thread, both under mutex_; the
 * destructor sets stop_, wakes the threads and joins them. ListAhead::Next() stays on its caller's
 * thread and passes each line to ask_ in list order.
 */
#include "Jobs.h"

#include <string>
#include <system_error>

#include <CLI/CLI.hpp>

#include "Files.h"

namespace zeltool {

void AddJobsOption(CLI::App& command, unsigned& jobs) {
  // Decimal digits only, leading zeros ignored: CLI11 alone would read "010" as octal and
  // take "0x10" or "-1" (wrapped round) for numbers.
  const CLI::Validator count(
      [](std::string& value) -> std::string {
        const bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
        // "0010" gives first = 2 and becomes "10"; "000" has no other digit and becomes "0". Nine
        // digits fit a 32-bit unsigned.
        const std::size_t first = digits ? value.find_first_not_of('0') : 0;
        if (digits && first == std::string::npos)
          value = "0";
        else if (digits && value.size() - first <= 9)
          value.erase(0, first);
        else
          return "'" + value + "' is not a number of jobs (0 for one per core, or 1 to 999999999)";
        return std::string();
      },
      "", "jobs");
  command.add_option("-j,--jobs", jobs, "hash N files at once (0: one per core); lines and messages as with -j 1")
      ->transform(count)
      ->type_name("N")
      ->capture_default_str();
}

unsigned JobsFor(unsigned asked) { return asked ? asked : UsableCores(); }

JobPool::~JobPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool JobPool::Post(std::function<void()> task) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (threads_.size() < limit_) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Later posts then share the threads there are instead of trying again; with none, Post()
      // returns false.
      limit_ = static_cast<unsigned>(threads_.size());  // as many as the system gives
    }
  }
  if (threads_.empty()) return false;
  queue_.push_back(std::move(task));
  lock.unlock();
  wake_.notify_one();
  return true;
}

void JobPool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();  // a packaged task: what the work throws goes to its future
    // Frees what the task holds before the mutex is taken again.
    task = nullptr;
    lock.lock();
  }
}

bool ListAhead::Next(ListLine& line) {
  // With window 2 the first call reads three lines and hands out one; later calls read one each.
  while (!ended_ && read_.size() <= window_) {
    ListLine next;
    try {
      if (!lines_.Next(next)) {
        ended_ = true;
        break;
      }
    } catch (...) {
      failure_ = std::current_exception();
      ended_ = true;
      break;
    }
    ask_(next);
    read_.push_back(std::move(next));
  }
  if (read_.empty()) {
    // Thrown once: ended_ stays set, so a further call returns false.
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    return false;
  }
  line = std::move(read_.front());
  read_.pop_front();
  return true;
}

}  // namespace zeltool
