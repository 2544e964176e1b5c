// zel_version, zel_result_text, zel_free, zel_wipe: what the C interface's families share.
#include <zelencrypt/CZelWipe.h>
#include <zelencrypt/ZelCInterface.h>
#include <zelencrypt/ZelVersion.h>

// The text of the headers' version macros, which the build makes from the project's version.
const char* zel_version(void) { return ZEL_VERSION_STRING; }

const char* zel_result_text(int code) {
  switch (code) {
    case RESULT_OK:
      return "The operation succeeded.";
    case RESULT_INVALID_SIZE:
      return "A length, or the size of the key, lies outside what the operation accepts.";
    case RESULT_INVALID_PARAM:
      return "A required pointer is null, a length that must not be 0 is 0, or a mode, padding, variant or "
             "scheme is unknown.";
    case RESULT_NOT_BLOCK_ALIGNED:
      return "The input is not made of whole blocks where the operation needs them, or the filler count "
             "exceeds the data.";
    case RESULT_CRYPTO_EXCEPTION:
      return "The cryptographic work failed: invalid padding or ciphertext, a key that was refused, or "
             "exhausted memory.";
    default:
      return "The result code is unknown to this library.";
  }
}

// Every buffer of the interface comes from new char[] (zel::capi::NewBuffer and the
// classes' own output buffers).
void zel_free(void* p) { delete[] static_cast<char*>(p); }

void zel_wipe(void* p, size_t n) { CZelWipe::Wipe(p, n); }
