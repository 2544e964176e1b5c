// The table that the build generates from the data files (EmbedFiles.cmake).
#pragma once

#include <cstddef>
#include <string_view>

namespace zel::vectors::detail {

struct EmbeddedFile {
  std::string_view name;
  const unsigned char* data;
  std::size_t size;
};

// Sorted by name.
extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;

}  // namespace zel::vectors::detail
