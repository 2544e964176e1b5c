/*
 * Unpacks a JSON object in one pass that stops at the first mismatch: the family is settled first,
 * then the recorded params, then the output with its length and filler count. Params are stored as
 * the loop accepts them, so a later failure leaves them changed, while `filler` is set only after
 * every check has passed.
 */
#include "JsonIn.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "Text.h"
#include "Tool.h"

namespace zeltool {

Buffer ParseJsonObject(const char* text, std::size_t size, const std::string& name, const std::string& command,
                       const std::string& family, const std::vector<Param>& params, unsigned int& filler) {
  // With exceptions turned off, a syntax error gives a discarded value, which the next check
  // reports as kIo.
  auto object = nlohmann::json::parse(text, text + size, nullptr, false);
  auto bad = [&](const std::string& why) { return Failure(kIo, name + ": " + why + " (--json-in)"); };
  if (object.is_discarded() || !object.is_object()) throw bad("not a JSON object");
  auto field = object.find("family");
  if (field == object.end() || !field->is_string()) throw bad("no \"family\"");
  if (*field != family) throw bad("written by " + field->get<std::string>() + ", not " + family);
  for (const Param& p : params) {
    auto it = object.find(p.name);
    if (it == object.end()) continue;
    if (!it->is_string()) throw bad("\"" + p.name + "\" is not a string");
    std::string value = it->get<std::string>();
    // An option given on the command line may repeat the recorded value but not differ from it;
    // one left out takes the JSON's value.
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
  // The type test comes first, so the range test runs only on an unsigned number: 4294967295
  // passes, 4294967296 is refused.
  if (fillerCount == object.end() || !fillerCount->is_number_unsigned() ||
      fillerCount->get<std::uint64_t>() > std::numeric_limits<unsigned int>::max())
    throw bad("no \"fillerCount\" number that fits 32 bits");
  const std::string& encoded = output->get_ref<const std::string&>();
  std::string decoded;
  if (!FromBase64(encoded.data(), encoded.size(), decoded)) throw bad("\"output\" is not Base64");
  // "AAEC" decodes to 3 bytes, so its "outputLength" must be 3.
  if (decoded.size() != length->get<std::uint64_t>())
    throw bad("\"output\" holds " + std::to_string(decoded.size()) + " bytes, \"outputLength\" says " + length->dump());
  filler = fillerCount->get<unsigned int>();
  Buffer bytes(decoded.size());
  bytes.Append(decoded.data(), decoded.size());
  std::fill(decoded.begin(), decoded.end(), '\0');
  return bytes;
}

}  // namespace zeltool
