/*
 * Hashes a message in pieces with MD5 or SHA-1 behind one interface. The algorithm is fixed at
 * construction and kept in the heap-allocated state, where the methods branch on it. Init starts a
 * message, Update takes its pieces in order, and Final or FinalHex closes it; the constructor
 * already runs Init.
 */
#include <zelencrypt/CZelHashStream.h>

#include "digest/Md5.h"
#include "digest/Sha1.h"
#include "frame/SecureWipe.h"
#include "platform/COsConverter.h"

// Only the member the algorithm names is in use; the other stays untouched.
struct CZelHashStream::State {
  HashAlgorithm algorithm;
  zel::digest::Md5Stream md5;
  zel::digest::Sha1Stream sha1;
};

namespace {

bool Known(HashAlgorithm algorithm) { return algorithm == HASH_MD5 || algorithm == HASH_SHA1; }

}  // namespace

// Lifecycle ----------------------------------------------------------------------------

CZelHashStream::CZelHashStream(HashAlgorithm algorithm) : state_(new State) {
  state_->algorithm = algorithm;
  Init();
}

// Neither the unfinished block nor the chaining state outlives the instance.
CZelHashStream::~CZelHashStream() {
  // Must come before the delete, while the memory is still owned; sizeof *state_ covers the whole
  // struct, not the pointer.
  zel::frame::SecureWipe(state_, sizeof *state_);
  delete state_;
}

// Later branches treat whatever is not MD5 as SHA-1, so unknown values get a null pointer here.
CZelHashStream* CZelHashStream::CreateInstance(HashAlgorithm algorithm) {
  if (!Known(algorithm)) return nullptr;
  return new CZelHashStream(algorithm);
}

CZelHashStream* CZelHashStream::Clone() const {
  // The constructor's fresh start is then overwritten, so the copy continues from the same point
  // in the message.
  auto* copy = new CZelHashStream(state_->algorithm);
  *copy->state_ = *state_;
  return copy;
}

// Nulls the caller's pointer, so a second call on the same variable does nothing.
void CZelHashStream::FreeInstance(CZelHashStream** instance) {
  if (instance == nullptr || *instance == nullptr) return;
  delete *instance;
  *instance = nullptr;
}

// The message ------------------------------------------------------------------------

void CZelHashStream::Init() {
  if (state_->algorithm == HASH_MD5) {
    zel::digest::Md5Init(state_->md5);
  } else {
    zel::digest::Sha1Init(state_->sha1);
  }
}

void CZelHashStream::Update(const char* data, std::size_t length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  if (state_->algorithm == HASH_MD5) {
    zel::digest::Md5Update(state_->md5, bytes, length);
  } else {
    zel::digest::Sha1Update(state_->sha1, bytes, length);
  }
}

unsigned int CZelHashStream::Final(unsigned char* digest) {
  if (state_->algorithm == HASH_MD5) {
    zel::digest::Md5Final(state_->md5, digest);
  } else {
    zel::digest::Sha1Final(state_->sha1, digest);
  }
  return GetDigestSize();
}

std::string CZelHashStream::FinalHex() {
  // Sized for the larger digest: MD5 fills 16 of the 20 bytes, and size keeps the rest out of the
  // text.
  unsigned char digest[zel::digest::kSha1DigestSize];
  const unsigned int size = Final(digest);
  return COsConverter::BytesToHexString(digest, size, "");
}

// Properties ---------------------------------------------------------------------------

HashAlgorithm CZelHashStream::GetAlgorithm() const { return state_->algorithm; }

unsigned int CZelHashStream::GetDigestSize() const {
  return static_cast<unsigned int>(state_->algorithm == HASH_MD5 ? zel::digest::kMd5DigestSize
                                                                 : zel::digest::kSha1DigestSize);
}

unsigned long long CZelHashStream::GetTotalLength() const {
  return state_->algorithm == HASH_MD5 ? state_->md5.buffer.total : state_->sha1.buffer.total;
}
