#include "Cipher.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include <zelencrypt/ZelResult.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "JsonIn.h"
#include "Tool.h"

namespace zeltool {
namespace {

const std::vector<std::string> kFormats = {"raw", "hex", "base64"};

// Largest --json-in object read (it is read whole): the Base64 text of one library call's
// input and a margin.
constexpr std::uint64_t kMaxJsonText = kMaxCallLength / 3 * 4 + 4096;

using Source = std::function<std::size_t(char* out, std::size_t n)>;

// Reads `source` in pieces of `piece` bytes and calls `step(data, n, last)` for each, the
// last one marked (a piece is last when it is short or nothing follows it). An empty
// source gives no call. Returns the bytes read.
template <typename Step>
std::uint64_t ForEachPiece(const Source& source, std::size_t piece, Step&& step) {
  // Two buffers allow a look one piece ahead, since a full piece does not show whether it is the
  // last. With pieces of 4 and 8 bytes of input, the first read gives 4 and the next 4, so the
  // first call is not last; the read after that gives 0, which marks the second call as last.
  Buffer current(piece), next(piece);
  std::size_t n = source(current.data(), piece);
  std::uint64_t total = 0;
  while (n) {
    std::size_t following = 0;
    const bool last = n < piece || (following = source(next.data(), piece)) == 0;
    // Trims the buffer to what was read, which matters for a short last piece.
    current.Resize(n);
    step(current.data(), n, last);
    total += n;
    if (last) break;
    // The piece read ahead becomes the current one. A piece that was not last was full, so the
    // buffer taken back for the next read still has its whole size.
    std::swap(current, next);
    n = following;
  }
  return total;
}

// The returned function keeps a reference, so the reader must outlive it.
Source FromReader(Reader& reader) {
  return [&reader](char* out, std::size_t n) { return reader.Read(out, n); };
}

// Runs `step` over the input in the plan's pieces. `memory`, when not null, already holds
// the whole input (a --json-in object's bytes): its pieces are handed over where they lie,
// and are only read.
template <typename Step>
std::uint64_t RunPieces(const CipherPlan& plan, Reader& in, Step&& step, Buffer* memory = nullptr) {
  if (memory) {
    const std::size_t size = memory->size();
    for (std::size_t at = 0; at < size; at += plan.piece) {
      const std::size_t n = std::min(plan.piece, size - at);
      step(memory->data() + at, n, at + n == size);
    }
    return size;
  }
  return ForEachPiece(FromReader(in), plan.piece, step);
}

// Hands `step` the input in slices of at most `piece` bytes where they lie: a --json-in
// object's bytes in memory, a raw regular file's mapped windows (no copy), anything else
// read into one buffer (wiped after, as it may be plaintext).
template <typename Step>
std::uint64_t ForEachSlice(Reader& in, std::size_t piece, Buffer* memory, Step&& step) {
  auto slices = [&](const char* data, std::size_t n) {
    for (std::size_t at = 0; at < n; at += piece) step(data + at, std::min(piece, n - at));
  };
  if (memory) {
    slices(memory->data(), memory->size());
    return memory->size();
  }
  std::uint64_t total = 0;
  if (in.KnownSize() >= 0) {
    std::size_t n = 0;
    while (const char* view = in.View(n)) {
      if (!n) break;
      slices(view, n);
      total += n;
    }
    return total;
  }
  Buffer buffer(piece);
  while (std::size_t n = in.Read(buffer.data(), piece)) {
    buffer.Resize(n);
    step(buffer.data(), n);
    total += n;
  }
  return total;
}

// What one message through a stream came to.
struct Streamed {
  std::uint64_t read = 0, written = 0;
  std::size_t filler = 0;  // Final's count; 0 for an empty input, which makes no stream
};

// Runs one message through the plan's stream into `out`: every slice updated into one
// reused buffer, `beforeFinal(bytes read)` called, then Final.
Streamed RunStream(const CipherPlan& plan, Reader& in, Buffer* memory, std::size_t streamFiller, Writer& out,
                   const std::function<void(std::uint64_t)>& beforeFinal) {
  constexpr std::size_t kHeadroom = 16, kFinal = 32;  // what the streams write beyond a piece, and at Final
  std::unique_ptr<CipherStream> stream;
  Buffer output(plan.piece + kHeadroom);
  Streamed r;
  r.read = ForEachSlice(in, plan.piece, memory, [&](const char* data, std::size_t n) {
    if (!stream) stream = plan.stream(streamFiller);
    const std::size_t written = stream->Update(data, n, output.data(), plan.piece + kHeadroom);
    out.Write(output.data(), written);
    r.written += written;
  });
  if (!stream) return r;
  beforeFinal(r.read);
  const std::size_t written = stream->Final(output.data(), kFinal, r.filler);
  out.Write(output.data(), written);
  r.written += written;
  return r;
}

// dump() adds the quotes and escapes what JSON requires; it throws on text that is not valid
// UTF-8.
std::string Quoted(const std::string& text) { return nlohmann::json(text).dump(); }

// Reads a --json-in object: sets the params it records, returns its bytes and filler count.
Buffer ReadJsonObject(Reader& in, const std::string& command, const std::string& family,
                      const std::vector<Param>& params, unsigned int& filler) {
  Buffer text = ReadWhole(in, kMaxJsonText, [&](const std::string& size) {
    return in.name() + ": " + size + " bytes, more than a JSON object of one library call holds (--json-in)";
  });
  return ParseJsonObject(text.data(), text.size(), in.name(), command, family, params, filler);
}

}  // namespace

void AddCipherIo(CLI::App* command, CipherIo& io, bool encrypting) {
  command->add_option("FILE", io.input, "input file, or - for standard input")->capture_default_str();
  command->add_option("-o,--output", io.output, "output file, or - for standard output (the default)");
  auto* in = command->add_option("--in", io.inFormat, "form of the input: raw, hex or base64")
                 ->check(CLI::IsMember(kFormats))
                 ->capture_default_str();
  auto* out = command->add_option("--out", io.outFormat, "form of the output: raw, hex or base64")
                  ->check(CLI::IsMember(kFormats))
                  ->capture_default_str();
  if (encrypting) {
    command->add_flag("--json", io.json, "write one JSON object (Base64 output, outputLength, fillerCount, parameters)")
        ->excludes(out);
  } else {
    io.fillerOption = command->add_option("--filler", io.filler,
                                          "filler count that encrypt printed (needed where the padding does not "
                                          "record it; checked where it does)");
    command->add_flag("--json-in", io.jsonIn, "the input is the JSON object that encrypt --json wrote")
        ->excludes(in)
        ->excludes(io.fillerOption);
  }
}

void ThrowNoEmptyCiphertext(const std::string& command, const std::string& scheme) {
  throw Failure(kRefused, command + ": empty input: " + scheme + " has no ciphertext for an empty message");
}

// Ownership is taken before rc is looked at, so a buffer returned along with an error is released
// when the exception leaves. length and filler stay 0 here; the caller must set them.
CipherResult CallResult(const std::string& command, int rc, char* out, bool decrypting) {
  CipherResult r;
  r.bytes.reset(out);
  if (rc != RESULT_OK) ThrowCipherResult(command, rc, decrypting);
  return r;
}

CipherPlan ZeroFilledBlocks(std::size_t block, const std::string& why, const std::string& command,
                            const std::string& cipher) {
  CipherPlan plan;
  plan.piece = kPieceSize;
  plan.block = block;
  // A full block needs no zeros, so 16-byte blocks get at most 15.
  plan.maxFiller = block - 1;
  plan.rule = FillerRule::kRequired;
  plan.why = why;
  // Captures copies, since the plan outlives this call's arguments. The lambda needs no return
  // because the function it calls never does.
  plan.empty = [command, cipher]() -> CipherResult { ThrowNoEmptyCiphertext(command, cipher); };
  return plan;
}

void RunEncrypt(const std::string& command, const std::string& family, const CipherIo& io,
                const std::vector<Param>& params, const CipherPlan& plan) {
  Reader in(io.input, ParseFormat(io.inFormat));
  Sink sink(io.output);
  Writer out(sink, io.json ? Format::kBase64 : ParseFormat(io.outFormat), false, !io.json);
  if (io.json) {
    // The object is written as it is produced; its members in the order --json-in reads.
    std::string head = "{\"family\":" + Quoted(family);
    for (const Param& p : params) head += "," + Quoted(p.name) + ":" + Quoted(*p.value);
    sink.Write(head + ",\"output\":\"");
  }
  std::uint64_t length = 0;
  unsigned int filler = 0;
  auto emit = [&](const CipherResult& r) {
    out.Write(r.bytes.get(), r.length);
    length += r.length;
    filler = r.filler;
  };
  std::uint64_t total = 0;
  if (plan.stream) {
    const Streamed r = RunStream(plan, in, nullptr, 0, out, [](std::uint64_t) {});
    total = r.read;
    length = r.written;
    filler = static_cast<unsigned int>(r.filler);
  } else {
    total = RunPieces(plan, in, [&](char* data, std::size_t n, bool last) {
      emit(plan.encrypt(data, static_cast<unsigned int>(n), last));
    });
  }
  if (total == 0) emit(plan.empty());
  out.Finish();
  if (io.json)
    sink.Write("\",\"outputLength\":" + std::to_string(length) + ",\"fillerCount\":" + std::to_string(filler) + "}\n");
  sink.Commit();
  (void)command;
  if (plan.rule == FillerRule::kRequired) std::fprintf(stderr, "filler: %u\n", filler);
}

void RunDecrypt(const std::string& command, const std::string& family, const CipherIo& io,
                const std::vector<Param>& params, const std::function<CipherPlan()>& planFor) {
  Reader in(io.input, io.jsonIn ? Format::kRaw : ParseFormat(io.inFormat));
  unsigned int filler = io.filler;
  bool fillerGiven = io.fillerOption && io.fillerOption->count() > 0;
  Buffer json;
  if (io.jsonIn) {
    json = ReadJsonObject(in, command, family, params, filler);
    fillerGiven = true;
  }
  const CipherPlan plan = planFor();
  const std::string given = "--filler " + std::to_string(filler);
  if (plan.rule == FillerRule::kRequired && !fillerGiven)
    throw Failure(kUsage, command + ": " + plan.why +
                              ": give --filler N (the count encrypt printed) or --json-in (the object encrypt --json "
                              "wrote)");
  if (plan.rule == FillerRule::kNone && fillerGiven && filler != 0)
    throw Failure(kRefused, command + ": " + given + " contradicts the scheme, which adds no filler");
  // A count above the plan's largest is refused (in pieces the last one takes it and must
  // hold it, as every count encrypt gives fits).
  if (plan.rule == FillerRule::kRequired && filler > plan.maxFiller)
    throw Failure(kRefused, command + ": " + given + " is more than the " + std::to_string(plan.maxFiller) +
                                " bytes of filler encrypt ever adds");

  auto refuseLength = [&](std::uint64_t size) {
    if (size == 0) throw Failure(kRefused, command + ": empty input: no " + family + " ciphertext is empty");
    if (plan.block && size % plan.block)
      throw Failure(kRefused, command + ": the ciphertext (" + std::to_string(size) + " bytes) is not whole " +
                                  std::to_string(plan.block) + "-byte blocks: truncated or not this scheme's");
  };
  // A file's length is checked before anything is written.
  const std::int64_t known = io.jsonIn ? static_cast<std::int64_t>(json.size()) : in.KnownSize();
  if (known >= 0) refuseLength(static_cast<std::uint64_t>(known));

  Sink sink(io.output);
  Writer out(sink, ParseFormat(io.outFormat), true);
  auto checkRemoved = [&](std::uint64_t removed) {
    if (plan.rule == FillerRule::kRecorded && fillerGiven && removed != filler)
      throw Failure(kRefused, command + ": " + given + " contradicts the padding, which says " +
                                  std::to_string(removed) + ": the ciphertext is not what was encrypted with it");
  };
  std::uint64_t total = 0;
  if (plan.stream) {
    // More filler than a file holds: refused as the one-shot call refuses it, before the
    // stream takes memory to hold that many bytes back.
    if (plan.rule == FillerRule::kRequired && known >= 0 && filler > static_cast<std::uint64_t>(known))
      ThrowCipherResult(command, RESULT_NOT_BLOCK_ALIGNED, true);
    const Streamed r = RunStream(plan, in, io.jsonIn ? &json : nullptr, plan.rule == FillerRule::kRequired ? filler : 0,
                                 out, refuseLength);
    total = r.read;
    if (total) checkRemoved(r.filler);
  } else {
    std::uint64_t seen = 0, removed = 0;
    total = RunPieces(
        plan, in,
        [&](char* data, std::size_t n, bool last) {
          seen += n;
          if (last) refuseLength(seen);
          CipherResult r = plan.decrypt(data, static_cast<unsigned int>(n), last, last ? filler : 0);
          removed += r.filler;
          if (last) checkRemoved(removed);
          out.Write(r.bytes.get(), r.length);
        },
        io.jsonIn ? &json : nullptr);
  }
  if (total == 0) refuseLength(0);
  out.Finish();
  sink.Commit();
}

}  // namespace zeltool
