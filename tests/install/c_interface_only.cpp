// Compiled by check_c_interface_only.cmake, once as is and once with ZEL_C_INTERFACE_ONLY
// (what ZelEncrypt::zelencrypt_c defines), under which no class is declared.
#include <zelencrypt/ZelEncrypt.h>
#include <zelencrypt/zelencrypt.h>

int main() {
  const CZelMD5* digest = nullptr;
  static_cast<void>(digest);
  return zel_version() != nullptr ? 0 : 1;
}
