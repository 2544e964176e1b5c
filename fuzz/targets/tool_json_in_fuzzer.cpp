// A --json-in object that may be anything, read as `zelencrypt <family> decrypt --json-in`
// reads it, with some of the family's params given on the command line. Only the tool's
// Failure may come out (kIo for the object, kUsage for a param the command line gives
// differently); an object that is read is written again as encrypt --json writes it and
// must read back to the same bytes, filler count and params.
#include <cstdint>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "JsonIn.h"
#include "Tool.h"

namespace {

struct Choice {
  const char* name;
  std::vector<std::string> values;
};

struct FamilyParams {
  const char* family;
  std::vector<Choice> choices;
};

template <typename Table>
std::vector<std::string> Names(const Table& table) {
  std::vector<std::string> out;
  for (const auto& entry : table) out.push_back(entry.name);
  return out;
}

const std::vector<FamilyParams>& Families() {
  static const std::vector<FamilyParams> kFamilies = {
      {"aes", {{"mode", Names(zel::families::kAesModes)}, {"padding", Names(zel::families::kAesPaddings)}}},
      {"des", {{"variant", Names(zel::families::kDesVariants)}}},
      {"rsa", {{"scheme", {"oaep", "pkcs1v15"}}}},  // the tool's spelling (rsa.cpp), not the table's
      {"aes128", {}},
  };
  return kFamilies;
}

std::string Quoted(const std::string& text) { return nlohmann::json(text).dump(); }

// The object as encrypt --json writes it, members in its order.
std::string Written(const std::string& family, const std::vector<zeltool::Param>& params, const zeltool::Buffer& bytes,
                    unsigned filler) {
  std::string text = "{\"family\":" + Quoted(family);
  for (const zeltool::Param& p : params) text += "," + Quoted(p.name) + ":" + Quoted(*p.value);
  return text + ",\"output\":\"" + zeltool::ToBase64(bytes.data(), bytes.size()) +
         "\",\"outputLength\":" + std::to_string(bytes.size()) + ",\"fillerCount\":" + std::to_string(filler) + "}\n";
}

// A command line of the family's options: the values, and the params over them.
struct CommandLine {
  CLI::App app;
  std::vector<std::string> values;
  std::vector<zeltool::Param> params;

  // `given` picks, per choice, none (0) or one of its values given as --name VALUE.
  CommandLine(const FamilyParams& f, zelfuzz::Input& in) : values(f.choices.size()) {
    std::vector<std::string> args;
    for (std::size_t i = 0; i < f.choices.size(); ++i) {
      const Choice& c = f.choices[i];
      values[i] = c.values.front();  // the default
      CLI::Option* option = app.add_option(std::string("--") + c.name, values[i]);
      params.push_back({c.name, &values[i], option, c.values});
      const std::uint8_t pick = in.Byte() % (c.values.size() + 1);
      if (pick)
        args.insert(args.begin(), {c.values[pick - 1], std::string("--") + c.name});  // reversed, as CLI11 takes it
    }
    app.parse(args);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  zelfuzz::Input in(bytes, size);
  const FamilyParams& f = Families()[in.Byte() % Families().size()];
  CommandLine command(f, in);
  const std::vector<std::string> given = command.values;
  const std::vector<char> text = in.Rest();

  unsigned filler = 0xA5A5A5A5u;
  zeltool::Buffer decoded;
  try {
    decoded = zeltool::ParseJsonObject(zelfuzz::DataOrEmpty(text), text.size(), "object.json", "decrypt", f.family,
                                       command.params, filler);
  } catch (const zeltool::Failure& failure) {
    ZEL_FUZZ_CHECK(failure.exitCode() == zeltool::kIo || failure.exitCode() == zeltool::kUsage);
    bool anyGiven = false;
    for (const zeltool::Param& p : command.params) anyGiven = anyGiven || p.option->count() > 0;
    ZEL_FUZZ_CHECK(failure.exitCode() != zeltool::kUsage || anyGiven);
    return 0;
  }

  // Read: what the object says, and nothing the command line contradicts.
  const nlohmann::json object = nlohmann::json::parse(text.begin(), text.end());
  ZEL_FUZZ_CHECK(object.at("family") == f.family);
  ZEL_FUZZ_CHECK(object.at("outputLength").get<std::uint64_t>() == decoded.size());
  ZEL_FUZZ_CHECK(object.at("fillerCount").get<std::uint64_t>() == filler);
  for (std::size_t i = 0; i < command.params.size(); ++i) {
    const zeltool::Param& p = command.params[i];
    if (p.option->count() > 0) ZEL_FUZZ_CHECK(*p.value == given[i]);
    const auto recorded = object.find(p.name);
    ZEL_FUZZ_CHECK(recorded == object.end() ? *p.value == given[i] : *recorded == *p.value);
  }

  // Written again and read with nothing on the command line: the same fields.
  const std::string again = Written(f.family, command.params, decoded, filler);
  CLI::App app;
  std::vector<std::string> values(command.params.size());
  std::vector<zeltool::Param> fresh;
  for (std::size_t i = 0; i < command.params.size(); ++i) {
    values[i] = "unset";
    fresh.push_back({command.params[i].name, &values[i], app.add_option("--" + command.params[i].name, values[i]),
                     command.params[i].allowed});
  }
  unsigned fillerAgain = 0;
  const zeltool::Buffer decodedAgain =
      zeltool::ParseJsonObject(again.data(), again.size(), "again.json", "decrypt", f.family, fresh, fillerAgain);
  ZEL_FUZZ_CHECK(fillerAgain == filler);
  ZEL_FUZZ_CHECK(decodedAgain.size() == decoded.size());
  ZEL_FUZZ_CHECK(zelfuzz::Equal(decodedAgain.data(), decoded.data(), decoded.size()));
  for (std::size_t i = 0; i < values.size(); ++i) ZEL_FUZZ_CHECK(values[i] == *command.params[i].value);
  return 0;
}
