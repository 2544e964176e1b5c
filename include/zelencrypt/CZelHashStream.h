// Incremental MD5 and SHA-1: a digest over data handed in any number of pieces.
#pragma once

#include <cstddef>
#include <string>

#include <zelencrypt/ZelExport.h>

// The digest an instance of CZelHashStream computes.
enum HashAlgorithm : int {
  HASH_MD5 = 0,   // RFC 1321, 16-byte digest
  HASH_SHA1 = 1,  // FIPS 180, 20-byte digest
};

// CZelHashStream computes the MD5 or SHA-1 digest of a message that arrives in pieces,
// with the library's own code (the same as CZelHashEncrypt). For every way of cutting a
// message into pieces, Update over the pieces followed by Final gives exactly the digest
// CZelHashEncrypt computes over the whole message. The total length is counted in 64 bits,
// so messages are not limited to what one call takes.
//
// Obtain an instance with CreateInstance and give it back with FreeInstance; instances
// cannot be built, copied or destroyed otherwise.
//
// Thread safety: an instance holds the state of one message and must serve one thread at
// a time. Distinct instances are independent.
//
// No operation reports a result code or catches anything: CreateInstance lets
// std::bad_alloc through.
//
// WARNING: MD5 and SHA-1 are broken for collision resistance. Use them to identify data or
// to interoperate with systems that need them, never for signatures or to protect against
// a party who chooses the data.
class ZEL_API CZelHashStream {
 public:
  // Returns a new instance ready for the first Update of a message, or null when
  // `algorithm` is neither HASH_MD5 nor HASH_SHA1. Release it with FreeInstance.
  [[nodiscard]] static CZelHashStream* CreateInstance(HashAlgorithm algorithm);
  // Releases the instance `*instance` points to and sets `*instance` to null; does nothing
  // when `instance` or `*instance` is null. The buffered message bytes and the chaining
  // state are overwritten with zeros first.
  static void FreeInstance(CZelHashStream** instance);
  // Returns a new instance holding the same algorithm and the same message so far, so that
  // one common prefix can end in several digests (as HMAC's inner and outer states do).
  // Release it with FreeInstance; the two instances are independent from then on.
  [[nodiscard]] CZelHashStream* Clone() const;

  // Discards what was fed so far and starts a new message.
  void Init();
  // Appends the `length` bytes at `data` to the message. Any length is taken, 0 included
  // (then `data` is not read and may be null); `data` is only read, and no reference to it
  // is kept.
  void Update(const char* data, std::size_t length);
  // Writes the digest of the message fed since the last Init or Final to `digest`, which
  // must hold GetDigestSize() bytes, and returns that size (16 or 20). The instance then
  // starts a new message, as after Init.
  unsigned int Final(unsigned char* digest);
  // The same digest as 32 (MD5) or 40 (SHA-1) uppercase hexadecimal digits, the text of
  // CZelHashEncrypt::CalcMD5 and CalcSHA1; the instance then starts a new message.
  [[nodiscard]] std::string FinalHex();

  // The algorithm given to CreateInstance.
  [[nodiscard]] HashAlgorithm GetAlgorithm() const;
  // 16 for MD5, 20 for SHA-1.
  [[nodiscard]] unsigned int GetDigestSize() const;
  // Bytes fed since the last Init or Final.
  [[nodiscard]] unsigned long long GetTotalLength() const;

  CZelHashStream(const CZelHashStream&) = delete;
  CZelHashStream& operator=(const CZelHashStream&) = delete;

 protected:
  explicit CZelHashStream(HashAlgorithm algorithm);
  ~CZelHashStream();

 private:
  struct State;
  State* state_;
};
