/*
 * Looks embedded files up by name through one binary search and hands out views into the table's
 * own data, without copying it.
 */
#include "Embedded.h"

#include <algorithm>
#include <string>

#include "EmbeddedTable.h"
#include "FileTest.h"

namespace zel::vectors {
namespace {

const detail::EmbeddedFile* Find(std::string_view name) {
  const auto* begin = detail::kEmbeddedFiles;
  const auto* end = begin + detail::kEmbeddedFileCount;
  // lower_bound gives the first entry not below `name`, which can be another name or the end,
  // hence both checks below.
  const auto* it =
      std::lower_bound(begin, end, name, [](const detail::EmbeddedFile& f, std::string_view n) { return f.name < n; });
  return it != end && it->name == name ? it : nullptr;
}

}  // namespace

std::string_view Embedded(std::string_view name) {
  const detail::EmbeddedFile* f = Find(name);
  return f == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(f->data), f->size);
}

bool IsEmbedded(std::string_view name) { return Find(name) != nullptr; }

// Asks IsEmbedded first, because Embedded returns an empty view both for an absent file and for an
// embedded file of no length.
std::string_view RequireEmbedded(std::string_view name) {
  if (!IsEmbedded(name)) throw VectorError(std::string(name) + ": not among the embedded vector files");
  return Embedded(name);
}

std::vector<std::string_view> EmbeddedNames() {
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < detail::kEmbeddedFileCount; ++i) names.push_back(detail::kEmbeddedFiles[i].name);
  return names;
}

}  // namespace zel::vectors
