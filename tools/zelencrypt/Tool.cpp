#include "Tool.h"

#include <cstdio>

#include <zelencrypt/ZelResult.h>

namespace zeltool {

std::vector<Family>& Families() {
  static std::vector<Family> families;
  return families;
}

std::string ResultName(int rc) {
  switch (rc) {
    case RESULT_OK: return "RESULT_OK";
    case RESULT_INVALID_SIZE: return "RESULT_INVALID_SIZE";
    case RESULT_INVALID_PARAM: return "RESULT_INVALID_PARAM";
    case RESULT_NOT_BLOCK_ALIGNED: return "RESULT_NOT_BLOCK_ALIGNED";
    case RESULT_CRYPTO_EXCEPTION: return "RESULT_CRYPTO_EXCEPTION";
    default: return "result " + std::to_string(rc);
  }
}

void ThrowCipherResult(const std::string& command, int rc, bool decrypting) {
  // The tool never hands the library a null pointer, so each code has one cause here.
  std::string words;
  switch (rc) {
    case RESULT_INVALID_PARAM: words = "the input is empty"; break;
    case RESULT_INVALID_SIZE: words = "the input is too large for one library call"; break;
    case RESULT_NOT_BLOCK_ALIGNED:
      words = decrypting ? "the ciphertext is not whole cipher blocks, or the filler count exceeds it"
                         : "the input is not whole cipher blocks and the padding adds none";
      break;
    case RESULT_CRYPTO_EXCEPTION:
      words = decrypting ? "invalid padding (wrong key, filler count, mode or padding, or damaged data)"
                         : "the cipher refused this padding for this mode";
      break;
    default: words = "unexpected result"; break;
  }
  throw Failure(kRefused, command + ": " + words + " (" + ResultName(rc) + ")");
}

void Notice(const std::string& message) { std::fprintf(stderr, "zelencrypt: %s\n", message.c_str()); }

}  // namespace zeltool
