// The rsa family's key commands (keygen, pubkey, import, export), and the reading of a key
// into the library's instance, which encrypt and decrypt (rsa.cpp) share with them.
#pragma once

#include <memory>
#include <string>

#include <zelencrypt/CZelRSA.h>

#include "RsaKey.h"

namespace CLI {
class App;
}

namespace zeltool {

// Reads a key file or PEM key; a private one that others may read is used with a warning.
KeyText ReadRsaKey(const std::string& path);

// The library's instance, released through FreeInstance.
struct RsaInstanceDeleter {
  void operator()(CZelRSA* rsa) const { CZelRSA::FreeInstance(&rsa); }
};
using RsaInstance = std::unique_ptr<CZelRSA, RsaInstanceDeleter>;

// The instance of a key's components; a public key's d is "0".
RsaInstance LoadRsa(const KeyText& k);

// Adds keygen, pubkey, import and export to the rsa family's subcommand.
void AttachRsaKeyActions(CLI::App& family);

}  // namespace zeltool
