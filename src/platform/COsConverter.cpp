/*
 * Renders bytes as hexadecimal text through a digit table, high nibble first, so 0x3A gives "3A".
 */
#include "platform/COsConverter.h"

#include <cstring>

std::string COsConverter::BytesToHexString(const unsigned char* bytes, std::size_t count, const char* separator) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::size_t separatorLength = separator == nullptr ? 0 : std::strlen(separator);
  std::string text;
  if (count == 0) return text;
  // The exact final size: 3 bytes with a one-character separator take 6 + 2 = 8. The early return
  // above keeps count - 1 from wrapping.
  text.reserve(2 * count + separatorLength * (count - 1));
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0 && separatorLength != 0) text.append(separator, separatorLength);
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}
