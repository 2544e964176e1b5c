// The decoding under CZelBase64::Decode, as Crypto++'s Base64Decoder reads text, with the
// code paths chosen explicitly so that each can be tested and measured on its own.
#pragma once

#include <cstddef>

#include "encoding/Base64Codec.h"

namespace zel::base64 {

// The text's length without its trailing run of characters outside the alphabet ("=",
// line breaks): if everything before is in the alphabet, that is what gets decoded.
[[nodiscard]] std::size_t BodyLength(const char* text, std::size_t length);

// Decodes text as Crypto++'s Base64Decoder does: every character outside the alphabet,
// "=" included, is skipped; the rest is read as one run of 6-bit groups, of which only whole
// bytes are kept. `out` has room for 3 * body / 4 bytes (body = BodyLength), which bounds
// what any text of that length can give; returns the count written. Both paths must be
// Supported(); all give the same bytes.
std::size_t LenientDecode(Path path, CompactPath compact, unsigned char* out, const char* text, std::size_t body);

}  // namespace zel::base64
