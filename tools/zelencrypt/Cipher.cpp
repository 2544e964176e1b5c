#include "Cipher.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "Tool.h"

namespace zeltool {
namespace {

const std::vector<std::string> kFormats = {"raw", "hex", "base64"};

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
    command->add_flag("--json", io.json,
                      "write one JSON object (Base64 output, outputLength, fillerCount, parameters)")
        ->excludes(out);
  } else {
    auto* filler = command->add_option("--filler", io.filler, "filler count that encrypt printed")
                       ->capture_default_str();
    command->add_flag("--json-in", io.jsonIn, "the input is the JSON object that encrypt --json wrote")
        ->excludes(in)
        ->excludes(filler);
  }
}

void RunEncrypt(const std::string& /*command*/, const std::string& family, const CipherIo& io,
                const std::vector<Param>& params, const EncryptFn& encrypt) {
  Input in = Input::Open(io.input);
  Payload data = Decode(in, ParseFormat(io.inFormat));
  Sink sink(io.output);
  if (!io.json && ParseFormat(io.outFormat) == Format::kRaw) sink.RefuseBinaryToTerminal();
  CipherResult result = encrypt(data.data(), data.length(in.name()));
  if (io.json) {
    nlohmann::ordered_json object;
    object["family"] = family;
    for (const Param& p : params) object[p.name] = *p.value;
    object["output"] = ToBase64(result.bytes.get(), result.length);
    object["outputLength"] = result.length;
    object["fillerCount"] = result.filler;
    sink.Write(object.dump() + "\n");
  } else {
    WriteFormatted(sink, result.bytes.get(), result.length, ParseFormat(io.outFormat));
  }
  sink.Commit();
  std::fprintf(stderr, "filler: %u\n", result.filler);
}

void RunDecrypt(const std::string& command, const std::string& family, const CipherIo& io,
                const std::vector<Param>& params, const DecryptFn& decrypt) {
  Input in = Input::Open(io.input);
  unsigned int filler = io.filler;
  Payload data(nullptr, 0);
  if (io.jsonIn) {
    auto object = nlohmann::json::parse(in.data(), in.data() + in.size(), nullptr, false);
    auto bad = [&](const std::string& why) { return Failure(kIo, in.name() + ": " + why + " (--json-in)"); };
    if (object.is_discarded() || !object.is_object()) throw bad("not a JSON object");
    auto field = object.find("family");
    if (field == object.end() || !field->is_string()) throw bad("no \"family\"");
    if (*field != family) throw bad("written by " + field->get<std::string>() + ", not " + family);
    for (const Param& p : params) {
      auto it = object.find(p.name);
      if (it == object.end()) continue;
      if (!it->is_string()) throw bad("\"" + p.name + "\" is not a string");
      std::string value = it->get<std::string>();
      if (p.option->count() > 0 && value != *p.value)
        throw Failure(kUsage, command + ": --" + p.name + " " + *p.value + " contradicts the JSON's " + value);
      if (std::find(p.allowed.begin(), p.allowed.end(), value) == p.allowed.end())
        throw bad("\"" + p.name + "\" is " + value + ", which " + command + " does not take");
      *p.value = value;
    }
    auto output = object.find("output");
    auto length = object.find("outputLength");
    auto fillerCount = object.find("fillerCount");
    if (output == object.end() || !output->is_string()) throw bad("no \"output\" text");
    if (length == object.end() || !length->is_number_unsigned()) throw bad("no \"outputLength\" number");
    if (fillerCount == object.end() || !fillerCount->is_number_unsigned() ||
        fillerCount->get<std::uint64_t>() > std::numeric_limits<unsigned int>::max())
      throw bad("no \"fillerCount\" number that fits 32 bits");
    std::string text = output->get<std::string>();
    std::string bytes;
    if (!FromBase64(text.data(), text.size(), bytes)) throw bad("\"output\" is not Base64");
    if (bytes.size() != length->get<std::uint64_t>())
      throw bad("\"output\" holds " + std::to_string(bytes.size()) + " bytes, \"outputLength\" says " +
                length->dump());
    filler = fillerCount->get<unsigned int>();
    data = Payload(std::move(bytes));
  } else {
    data = Payload(Decode(in, ParseFormat(io.inFormat)));
  }
  Sink sink(io.output);
  CipherResult result = decrypt(data.data(), data.length(in.name()), filler);
  WriteFormatted(sink, result.bytes.get(), result.length, ParseFormat(io.outFormat), true);
  sink.Commit();
}

}  // namespace zeltool
