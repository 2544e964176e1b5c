// Single DES, two-key and three-key triple DES (ECB, zero filler) over a message handed in
// pieces, into the caller's buffers.
#pragma once

#include <cstddef>

#include <zelencrypt/CZelAESStream.h>
#include <zelencrypt/ZelExport.h>
#include <zelencrypt/ZelResult.h>

// The variant of a CZelDESStream (the values of ZEL_DES ... in the C interface).
enum DESVariant : int {
  DES_SINGLE = 1,     // 8-byte key, as CZelDES::Des...
  DES_TWO_KEY = 2,    // 16-byte key, as CZelDES::Des2...
  DES_THREE_KEY = 3,  // 24-byte key, as CZelDES::Des3...
};

// CZelDESStream encrypts or decrypts one message at a time, handed over in any number of
// pieces, with exactly the result of the CZelDES operation of the same variant and key:
// for every way of cutting a message into pieces (empty pieces included), the bytes written
// by the Update calls and the Final call, one after the other, are the one-shot call's
// output, and Final's `fillerCount` is its filler count. A message is not limited to 4 GiB.
//
// Encryption completes a partial last block with zero bytes; an empty message is refused by
// Final with RESULT_INVALID_PARAM, as the one-shot call refuses it. Decryption takes the
// filler count that encryption returned at CreateInstance, completes a partial last block
// with zeros and leaves that many bytes off the end of the zero-completed length; a count
// larger than that length is refused by Final with RESULT_NOT_BLOCK_ALIGNED. The instance
// holds back that many bytes until Final (in memory taken at CreateInstance when the count
// is above 16; encryption never gives more than 7).
//
// Buffers and capacities as CZelAESStream: an Update writes at most `length` + 7 bytes and
// Final at most 15, so `length` + 16 always suffices for an Update and 32 for Final; a
// capacity below what the step would write is refused with RESULT_INVALID_SIZE, and a null
// required pointer with RESULT_INVALID_PARAM, before anything is consumed. After Final
// (but those two refusals) the instance starts a new message with the same settings.
//
// Obtain an instance with CreateInstance and give it back with FreeInstance, which
// overwrites the key schedule and every buffered byte first. An instance serves one thread
// at a time; distinct instances are independent.
//
// WARNING: single DES has a 56-bit key and is broken by exhaustive search; two-key triple
// DES gives about 80 bits of security and 64-bit blocks limit how much data one key may
// protect. ECB shows equal 8-byte blocks as equal ciphertext blocks. Nothing is
// authenticated. Use them only to exchange data with systems that require them.
class ZEL_API CZelDESStream {
 public:
  // Makes an instance for `direction` with `variant` under the 8, 16 or 24 bytes at `key`
  // that the variant reads, into `*instance` (release it with FreeInstance). `fillerCount`
  // is the decrypting side's filler count, and must be 0 when encrypting.
  // Returns RESULT_INVALID_PARAM for a null `key` or `instance`, an unknown `variant` or
  // `direction`, or a filler count given when encrypting. On failure `*instance` is left as
  // it was.
  [[nodiscard]] static int CreateInstance(CipherDirection direction, DESVariant variant, const char* key,
                                          std::size_t fillerCount, CZelDESStream** instance);
  // The same under the deployment's default DES key (its first 8, 16 or 24 bytes).
  [[nodiscard]] static int CreateInstance(CipherDirection direction, DESVariant variant, std::size_t fillerCount,
                                          CZelDESStream** instance);
  // Releases `*instance` and sets it to null; does nothing when `instance` or `*instance`
  // is null.
  static void FreeInstance(CZelDESStream** instance);

  // Takes the next `length` bytes of the message and writes what they complete.
  [[nodiscard]] int Update(const char* data, std::size_t length, char* output, std::size_t outputCapacity,
                           std::size_t& outputLength);
  // Ends the message: writes its last bytes and, on RESULT_OK, the filler count (bytes added
  // by encryption, the count given at CreateInstance when decrypting).
  [[nodiscard]] int Final(char* output, std::size_t outputCapacity, std::size_t& outputLength,
                          std::size_t& fillerCount);

  CZelDESStream(const CZelDESStream&) = delete;
  CZelDESStream& operator=(const CZelDESStream&) = delete;

 protected:
  CZelDESStream();
  ~CZelDESStream();

 private:
  struct State;
  State* state_;
};
