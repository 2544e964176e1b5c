// base64_encode and base64_decode, with decoding faults told by their place in the text.
#include <cstdio>
#include <cstring>
#include <string>

#include "Support.h"

namespace zelpy {
namespace {

PyObject* Encode(PyObject*, PyObject* data) {
  Input in;
  if (!in.Read(data)) return nullptr;
  char* text = nullptr;
  std::size_t length = 0;
  const int rc = WithoutGil(in.Large(), [&] { return zel_base64_encode(in.data(), in.size(), &text, &length); });
  if (!Check(rc, "zel_base64_encode")) return nullptr;
  // The text is ASCII: copied straight into a one-byte-per-character str.
  PyObject* result = PyUnicode_New(static_cast<Py_ssize_t>(length), 127);
  if (result) std::memcpy(PyUnicode_1BYTE_DATA(result), text, length);
  zel_free(text);
  return result;
}

bool InAlphabet(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

std::string Shown(unsigned char c) {
  char text[16];
  if (c >= 0x20 && c < 0x7F) {
    std::snprintf(text, sizeof text, "'%c'", c);
  } else {
    std::snprintf(text, sizeof text, "byte 0x%02x", c);
  }
  return text;
}

// The first fault of a text the decoder refused, in the decoder's own rules: the alphabet,
// a length that is a multiple of 4, and "=" only as the last one or two characters. The
// offsets are in characters (a str's first non-ASCII character is itself the fault).
std::string Fault(const unsigned char* text, std::size_t length) {
  char where[64];
  for (std::size_t i = 0; i < length; ++i) {
    if (!InAlphabet(text[i]) && text[i] != '=') {
      std::snprintf(where, sizeof where, "invalid Base64 at offset %zu: ", i);
      return where + Shown(text[i]) + " is not in the alphabet";
    }
  }
  if (length % 4 != 0) {
    std::snprintf(where, sizeof where, "invalid Base64 at offset %zu: ", length - length % 4);
    return where + std::to_string(length) + " characters are no multiple of 4 (the last group is cut short)";
  }
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] != '=') continue;
    std::snprintf(where, sizeof where, "invalid Base64 at offset %zu: ", i);
    if (i + 2 < length) return where + std::string("'=' pads only the last one or two characters");
    if (i + 1 < length && text[i + 1] != '=') {
      std::snprintf(where, sizeof where, "invalid Base64 at offset %zu: ", i + 1);
      return where + Shown(text[i + 1]) + " follows '='";
    }
    break;
  }
  return "invalid Base64";
}

PyObject* Decode(PyObject*, PyObject* arg) {
  Input in;
  const char* text = nullptr;
  Py_ssize_t length = 0;
  if (PyUnicode_Check(arg)) {
    text = PyUnicode_AsUTF8AndSize(arg, &length);
    if (!text) return nullptr;
  } else {
    if (!in.Read(arg)) return nullptr;
    text = static_cast<const char*>(in.data());
    length = static_cast<Py_ssize_t>(in.size());
  }
  const auto size = static_cast<std::size_t>(length);
  unsigned char* out = nullptr;
  std::size_t outLength = 0;
  const int rc =
      WithoutGil(length >= kReleaseGilFrom, [&] { return zel_base64_decode(text, size, &out, &outLength); });
  if (rc != RESULT_OK) {
    if (rc == RESULT_INVALID_PARAM || rc == RESULT_INVALID_SIZE) return Raise(rc, "zel_base64_decode");
    return Raise(rc, "zel_base64_decode", Fault(reinterpret_cast<const unsigned char*>(text), size).c_str());
  }
  return TakeBytes(out, outLength);
}

PyMethodDef kFunctions[] = {
    {"base64_encode", Encode, METH_O, "The Base64 text of a bytes-like object (RFC 4648, \"=\" padding, one line)."},
    {"base64_decode", Decode, METH_O,
     "Decodes Base64 strictly: a multiple of 4 characters of the alphabet, \"=\" only as the last one or two."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

bool AddBase64(PyObject* module) { return PyModule_AddFunctions(module, kFunctions) == 0; }

}  // namespace zelpy
