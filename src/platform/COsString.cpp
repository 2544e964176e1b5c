/*
 * Duplicates text up to its first zero byte for the caller.
 */
#include "platform/COsString.h"

#include <cstring>

int COsString::Copy(const char* text, char** copy) {
  const std::size_t size = std::strlen(text) + 1;
  char* bytes = new char[size];
  std::memcpy(bytes, text, size);
  *copy = bytes;
  return 0;
}
