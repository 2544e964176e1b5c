// --progress: a one-line meter on standard error while a command reads its inputs, with the
// bytes read (of the total when it is known), the rate and the time left; redrawn at most
// ten times a second and wiped at the end, on a failure and on a signal. Silent unless
// standard error is a terminal. The input layer counts what every input gives (InputFile),
// so every family has the same meter and none draws its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace zeltool {

// Adds --progress to every command at or below `command` that reads a FILE.
void AddProgressOption(CLI::App& command);

// An input was opened. The first one's `knownSize` (-1: not known) is the total, unless the
// command has given the whole with ExpectInputs: a command of one input needs nothing more.
void ProgressInputOpened(std::int64_t knownSize);
// The command reads these inputs ("-": standard input): their sizes make the total, which
// is not known when one of them is no regular file.
void ExpectInputs(const std::vector<std::string>& paths);
// The command reads inputs that it finds as it goes (the files of checksum lists): no total.
void ExpectUnknownInputs();
// `n` more bytes read from an input; any thread.
void ProgressCount(std::size_t n) noexcept;
// The work is done (its output is put in place, or the process ends): the meter stops and
// its line is wiped. Only the thread that runs the command calls it.
void EndProgress() noexcept;

// Ends the meter when the command's scope is left, whichever way.
struct ProgressScope {
  ProgressScope() = default;
  ~ProgressScope() { EndProgress(); }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;
};

// Keeps the meter off the terminal while a message (or output to the terminal) is written:
// its line is wiped now and drawn again at the next tick, below what was written.
class ProgressPause {
 public:
  explicit ProgressPause(bool needed = true);
  ~ProgressPause();
  ProgressPause(const ProgressPause&) = delete;
  ProgressPause& operator=(const ProgressPause&) = delete;

 private:
  bool held_ = false;
};

// For a signal handler about to end the process: `text` is set to fixed storage that starts
// with "\r" and goes on with blanks; returns how many of its bytes cover the meter's line
// (0 when none is shown). Writing them, then "\r", wipes it. Async-signal-safe.
std::size_t ProgressEraser(const char*& text) noexcept;

}  // namespace zeltool
