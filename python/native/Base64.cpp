// base64_encode and base64_decode, with decoding faults told by their place in the text.
#include <cstdio>
#include <cstring>
#include <string>

#include <zelencrypt/CZelBase64.h>

#include "Support.h"

namespace zelpy {
namespace {

// The text goes straight into the str (ASCII: one byte per character, and room for the
// terminator the raw routine writes). Through zel_base64_encode it would be written once
// more: a second buffer of the text's size costs more in page faults than the encoding.
PyObject* Encode(PyObject*, PyObject* data) {
  Input in;
  if (!in.Read(data)) return nullptr;
  const std::size_t n = in.size();
  if (n / 3 >= static_cast<std::size_t>(PY_SSIZE_T_MAX) / 4 - 1) return Raise(RESULT_INVALID_SIZE, "base64_encode");
  const std::size_t length = (n + 2) / 3 * 4;
  PyObject* result = PyUnicode_New(static_cast<Py_ssize_t>(length), 127);
  if (!result) return nullptr;
  char* text = reinterpret_cast<char*>(PyUnicode_1BYTE_DATA(result));
  unsigned long long written = 0;
  const RB_DECL_TYPE rc = WithoutGil(in.Large(), [&] {
    return CZelBase64::BASE64_Encode(text, static_cast<const char*>(in.data()), length + 1, n, &written);
  });
  if (rc != RB_OK || written != length) {
    Py_DECREF(result);
    return Raise(RESULT_CRYPTO_EXCEPTION, "base64_encode");
  }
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
  const auto at = [](std::size_t i) { return "invalid Base64 at offset " + std::to_string(i) + ": "; };
  // Where "=" may stand is told from the end, so only a text of whole groups has a
  // misplaced "="; in a cut one, the length is the fault.
  const bool whole = length % 4 == 0;
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = text[i];
    if (c != '=') {
      if (!InAlphabet(c)) return at(i) + Shown(c) + " is not in the alphabet";
      continue;
    }
    if (!whole) continue;
    if (i + 2 < length) return at(i) + "'=' pads only the last one or two characters";
    if (i + 1 < length && text[i + 1] != '=') return at(i + 1) + Shown(text[i + 1]) + " follows '='";
  }
  if (length % 4 != 0) {
    return at(length - length % 4) + "the text of " + std::to_string(length) +
           (length == 1 ? " character" : " characters") + " is no multiple of 4 (its last group is cut short)";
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
  const int rc = WithoutGil(length >= kReleaseGilFrom, [&] { return zel_base64_decode(text, size, &out, &outLength); });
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
