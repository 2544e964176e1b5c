// The library's own MD5 and SHA-1 on a secret message, one-shot and streamed in uneven
// pieces: every path must come out clean. The message length is public, so the padding
// may branch on it; the digests are made public again and checked against Crypto++.
#include <algorithm>
#include <vector>

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>
#include <cryptopp/sha.h>

#include "ct/CtProbe.h"
#include "digest/Md5.h"
#include "digest/Sha1.h"

namespace {

using zel::digest::Path;

// Two whole blocks and a tail long enough that the length needs a block of its own.
constexpr std::size_t kLength = 2 * 64 + 60;
// Where the streamed message is cut: into a buffered block, across it, and a rest.
constexpr std::size_t kCuts[] = {3, 100};

template <typename Hash, typename Digest>
bool Check(Digest digest) {
  const std::vector<unsigned char> message = zelct::Filler(kLength, 3);
  unsigned char expected[Hash::DIGESTSIZE];
  Hash().CalculateDigest(expected, message.data(), message.size());
  const std::vector<unsigned char> secret = zelct::SecretCopy(message);
  unsigned char oneShot[Hash::DIGESTSIZE], streamed[Hash::DIGESTSIZE];
  digest(secret, oneShot, streamed);
  zelct::Public(oneShot, sizeof oneShot);
  zelct::Public(streamed, sizeof streamed);
  return std::equal(expected, expected + sizeof expected, oneShot) &&
         std::equal(expected, expected + sizeof expected, streamed);
}

bool Md5() {
  return Check<CryptoPP::Weak::MD5>(
      [](const std::vector<unsigned char>& m, unsigned char* oneShot, unsigned char* streamed) {
        zel::digest::Md5(m.data(), m.size(), oneShot);
        zel::digest::Md5Stream s;
        zel::digest::Md5Init(s);
        zel::digest::Md5Update(s, m.data(), kCuts[0]);
        zel::digest::Md5Update(s, m.data() + kCuts[0], kCuts[1] - kCuts[0]);
        zel::digest::Md5Update(s, m.data() + kCuts[1], m.size() - kCuts[1]);
        zel::digest::Md5Final(s, streamed);
      });
}

template <Path path>
bool Sha1() {
  return Check<CryptoPP::SHA1>(
      [](const std::vector<unsigned char>& m, unsigned char* oneShot, unsigned char* streamed) {
        zel::digest::Sha1(m.data(), m.size(), oneShot, path);
        zel::digest::Sha1Stream s;
        zel::digest::Sha1Init(s, path);
        zel::digest::Sha1Update(s, m.data(), kCuts[0]);
        zel::digest::Sha1Update(s, m.data() + kCuts[0], kCuts[1] - kCuts[0]);
        zel::digest::Sha1Update(s, m.data() + kCuts[1], m.size() - kCuts[1]);
        zel::digest::Sha1Final(s, streamed);
      });
}

bool ShaNi() { return zel::digest::Sha1Accelerated(); }

constexpr zelct::Probe kProbes[] = {
    {"md5", zelct::Always, Md5},
    {"sha1-portable", zelct::Always, Sha1<Path::kPortable>},
    {"sha1-sha-ni", ShaNi, Sha1<Path::kBest>},
};

}  // namespace

int main(int argc, char** argv) { return zelct::Main(argc, argv, kProbes); }
