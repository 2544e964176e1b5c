// The AES stream layer on a secret key and secret plaintext: the pieces, the held bytes, the
// padding of the last block and the cut of the filler depend on lengths alone, never on
// the bytes. Each mode encrypts a message in pieces and decrypts it again (the decryption
// that cuts by the filler count: the exact one acts on the padding's validity, a verdict
// it reports by design).
#include <cstddef>
#include <vector>

#include "cipher/AesStream.h"
#include "ct/CtProbe.h"

namespace {

using zel::aes::Mode;

// Feeds `in` in pieces of 5, 16 and 16 bytes and ends the message; the output and filler
// count, or an empty output on a refusal.
std::vector<unsigned char> Run(zel::aes::AesStream& s, const std::vector<unsigned char>& in, std::size_t& filler) {
  std::vector<unsigned char> out(in.size() + 64);
  std::size_t at = 0, used = 0, written = 0;
  for (std::size_t piece : {5u, 16u, 16u, 1000u}) {
    const std::size_t n = piece < in.size() - used ? piece : in.size() - used;
    if (s.Update(reinterpret_cast<const char*>(in.data() + used), n, reinterpret_cast<char*>(out.data() + at),
                 out.size() - at, written) != RESULT_OK)
      return {};
    used += n;
    at += written;
  }
  if (s.Final(reinterpret_cast<char*>(out.data() + at), out.size() - at, written, filler) != RESULT_OK) return {};
  out.resize(at + written);
  return out;
}

template <Mode mode>
bool Probe() {
  const bool block = mode == Mode::kECB || mode == Mode::kCBC;
  // Block modes pad the 45-byte message (PKCS); the stream modes leave the filler unencrypted.
  const AESBlockPadding padding = block ? AES_PKCS_PADDING : AES_ZEROS_PADDING;
  const std::vector<unsigned char> key = zelct::Filler(16, 1), iv = zelct::Filler(16, 2), plain = zelct::Filler(45, 3);
  const char* k = reinterpret_cast<const char*>(key.data());
  std::size_t filler = 0, secretFiller = 0, back = 0;

  zel::aes::AesStream reference(true, mode, padding, k, iv.data(), 0);
  const std::vector<unsigned char> expected = Run(reference, plain, filler);

  const std::vector<unsigned char> secretKey = zelct::SecretCopy(key), secretPlain = zelct::SecretCopy(plain);
  zel::aes::AesStream enc(true, mode, padding, reinterpret_cast<const char*>(secretKey.data()), iv.data(), 0);
  std::vector<unsigned char> cipher = Run(enc, secretPlain, secretFiller);
  zelct::Public(cipher.data(), cipher.size());
  bool right = cipher == expected && secretFiller == filler && !cipher.empty();

  // Decryption by the filler count, under the same secret key: ZEROS_PADDING in every mode.
  const std::vector<unsigned char> zeros = [&] {
    zel::aes::AesStream e(true, mode, AES_ZEROS_PADDING, k, iv.data(), 0);
    std::size_t f = 0;
    std::vector<unsigned char> c = Run(e, plain, f);
    filler = f;
    return c;
  }();
  zel::aes::AesStream dec(false, mode, AES_ZEROS_PADDING, reinterpret_cast<const char*>(secretKey.data()), iv.data(),
                          filler);
  std::vector<unsigned char> opened = Run(dec, zeros, back);
  zelct::Public(opened.data(), opened.size());
  right = right && opened == plain && back == filler;
  return right;
}

constexpr zelct::Probe kProbes[] = {
    {"ecb", zelct::Always, Probe<Mode::kECB>},
    {"cbc", zelct::Always, Probe<Mode::kCBC>},
    {"cfb", zelct::Always, Probe<Mode::kCFB>},
    {"ofb", zelct::Always, Probe<Mode::kOFB>},
};

}  // namespace

int main(int argc, char** argv) { return zelct::Main(argc, argv, kProbes); }
