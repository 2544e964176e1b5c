/* Calls of the C interface made from C11: compiled as C, they prove that the header is C
 * and that a C program links and runs against the library. capi_from_c_test.cpp runs
 * each one and checks its findings; each returns 0, or the number of the step that went
 * wrong. */
#include <zelencrypt/zelencrypt.h>

#include <string.h>

#include "capi/capi_from_c.h"

/* Deterministic bytes, exactly `length` of them. */
static void fill(unsigned char* bytes, size_t length, unsigned seed) {
  /* A linear congruential generator whose unsigned arithmetic wraps by definition, so the bytes
     repeat from run to run. The byte comes from bits 16 to 23, because the low bits have short
     periods. Seed 1 becomes 1103527590, and its first byte is 198. */
  size_t i;
  for (i = 0; i < length; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = (unsigned char)(seed >> 16);
  }
}

/* The output of a successful call: its length, and the zero byte behind it. */
static int same_bytes(const unsigned char* output, size_t length, const unsigned char* expected,
                      size_t expected_length) {
  /* The length test comes before memcmp, so the comparison stays inside both buffers. Reading
     output[length] needs the extra byte of a library-allocated result, so the caller-owned stream
     buffers are compared with plain memcmp. */
  return output != NULL && length == expected_length && memcmp(output, expected, length) == 0 && output[length] == 0;
}

/* The positions are a contract with the C++ test, which checks the codes by index. */
void zel_c_result_codes(int codes[ZEL_C_RESULT_CODES]) {
  codes[0] = RESULT_OK;
  codes[1] = RESULT_INVALID_SIZE;
  codes[2] = RESULT_INVALID_PARAM;
  codes[3] = RESULT_NOT_BLOCK_ALIGNED;
  codes[4] = RESULT_CRYPTO_EXCEPTION;
}

const char* zel_c_version(void) { return zel_version(); }

int zel_c_aes_round_trip(int mode, int padding, size_t length) {
  /* The plain text is filled whole, but only `length` bytes are used, so `length` must not exceed
     64. */
  unsigned char plain[64], key[16];
  unsigned char* cipher = NULL;
  unsigned char* back = NULL;
  size_t cipher_length = 0, filler = 0, back_length = 0;
  int result;
  fill(plain, sizeof plain, 1);
  fill(key, sizeof key, 2);
  if (zel_aes_encrypt(mode, padding, key, plain, length, &cipher, &cipher_length, &filler) != RESULT_OK) return 1;
  /* The filler count reported by the encryption has to be passed back here; the exact variant
     below works without it. */
  result = zel_aes_decrypt(mode, padding, key, cipher, cipher_length, filler, &back, &back_length);
  if (result != RESULT_OK) {
    zel_free(cipher);
    return 2;
  }
  result = same_bytes(back, back_length, plain, length) ? 0 : 3;
  zel_free(back);
  /* Cleared because the pointer is used again: if the exact decryption fails without setting it,
     the zel_free below must not see the released buffer. */
  back = NULL;
  /* Exact decryption gets no filler count and must find the end of the data from the padding
     itself, so it is tried only with these paddings in ECB and CBC. */
  if (result == 0 && (padding == ZEL_AES_PKCS_PADDING || padding == ZEL_AES_DEFAULT_PADDING) &&
      (mode == ZEL_AES_ECB || mode == ZEL_AES_CBC)) {
    if (zel_aes_decrypt_exact(mode, padding, key, cipher, cipher_length, &back, &back_length) != RESULT_OK) {
      result = 4;
    } else if (!same_bytes(back, back_length, plain, length)) {
      result = 5;
    }
    zel_free(back);
  }
  zel_free(cipher);
  return result;
}

int zel_c_des_round_trip(int variant, size_t length) {
  unsigned char plain[40];
  unsigned char* cipher = NULL;
  unsigned char* back = NULL;
  size_t cipher_length = 0, filler = 0, back_length = 0;
  /* Each later step runs only while this is 0, so the first failing step keeps its number and
     control still reaches the releases at the end. */
  int result = 0;
  fill(plain, sizeof plain, 3);
  /* The default key: the deployment's. */
  if (zel_des_encrypt(variant, NULL, plain, length, &cipher, &cipher_length, &filler) != RESULT_OK) return 1;
  /* The cipher text must be whole 8-byte blocks, and taking off the filler must leave the input
     length. For 9 bytes, 16 with a filler of 7 passes. */
  if (cipher_length % 8 != 0 || cipher_length - filler != length) result = 2;
  if (result == 0 && zel_des_decrypt(variant, NULL, cipher, cipher_length, filler, &back, &back_length) != RESULT_OK)
    result = 3;
  if (result == 0 && !same_bytes(back, back_length, plain, length)) result = 4;
  zel_free(back);
  zel_free(cipher);
  return result;
}

int zel_c_aes128_round_trip(size_t length) {
  unsigned char plain[48], key[16];
  unsigned char* cipher = NULL;
  unsigned char* back = NULL;
  size_t cipher_length = 0, back_length = 0, i;
  int result = 0;
  fill(plain, sizeof plain, 4);
  fill(key, sizeof key, 5);
  /* An empty message is passed as a null pointer, which the call must accept when the length is 0. */
  if (zel_aes128_encrypt(key, length != 0 ? plain : NULL, length, &cipher, &cipher_length) != RESULT_OK) return 1;
  /* Rounds up to whole blocks without adding one to an aligned input: 0 gives 0, 16 gives 16 and
     17 gives 32. */
  if (cipher_length != (length + 15) / 16 * 16) result = 2;
  if (result == 0 && zel_aes128_decrypt(key, cipher, cipher_length, &back, &back_length) != RESULT_OK) result = 3;
  /* The decrypted output keeps the zero bytes that completed the last block. */
  if (result == 0 && (back_length != cipher_length || memcmp(back, plain, length) != 0 || back[back_length] != 0))
    result = 4;
  /* No filler count is returned, so the caller has to remember the length. For 31 bytes the output
     has 32, and the last must be 0. */
  for (i = length; result == 0 && i < back_length; ++i)
    if (back[i] != 0) result = 5;
  zel_free(back);
  zel_free(cipher);
  return result;
}

/* `piece` must be at least 1, since the loop advances by it and 0 would not end. With `length` 0
   no update is made, and the finals must give the digests of an empty message. */
int zel_c_digests_in_pieces(size_t length, size_t piece) {
  unsigned char data[300], whole[20], streamed[20];
  zel_md5_ctx* md5 = NULL;
  zel_sha1_ctx* sha1 = NULL;
  size_t at;
  unsigned short crc = 0;
  int result = 0;
  fill(data, sizeof data, 6);
  /* If the first create fails the second is not called and its pointer stays NULL; both are still
     passed to their free functions. */
  if (zel_md5_create(&md5) != RESULT_OK || zel_sha1_create(&sha1) != RESULT_OK) result = 1;
  for (at = 0; result == 0 && at < length; at += piece) {
    /* The last piece may be shorter: 65 bytes in pieces of 64 are fed as 64 and 1. The subtraction
       cannot wrap, because `at` is below `length` inside the loop. */
    const size_t n = length - at < piece ? length - at : piece;
    if (zel_md5_update(md5, data + at, n) != RESULT_OK || zel_sha1_update(sha1, data + at, n) != RESULT_OK) result = 2;
    crc = zel_crc16_update(crc, data + at, n);
  }
  if (result == 0 && (zel_md5(data, length, whole) != RESULT_OK || zel_md5_final(md5, streamed) != RESULT_OK ||
                      memcmp(whole, streamed, 16) != 0))
    result = 3;
  if (result == 0 && (zel_sha1(data, length, whole) != RESULT_OK || zel_sha1_final(sha1, streamed) != RESULT_OK ||
                      memcmp(whole, streamed, 20) != 0))
    result = 4;
  if (result == 0 && crc != zel_crc16(data, length)) result = 5;
  zel_md5_free(md5);
  zel_sha1_free(sha1);
  return result;
}

/* Feeds `length` bytes in pieces of `piece` through an AES (`des` 0) or DES context, then
 * its final; returns the bytes written to `out`, or (size_t)-1 on a refusal. */
static size_t stream_through(zel_aes_ctx* aes, zel_des_ctx* des, const unsigned char* data, size_t length, size_t piece,
                             unsigned char* out, size_t* filler) {
  /* The do loop runs once even for `length` 0, so an empty message still makes one update of zero
     bytes. */
  size_t at = 0, written = 0, n;
  do {
    n = length - at < piece ? length - at : piece;
    /* `n` goes in by value as the piece length and comes back through its address as the bytes
       written. The arguments are evaluated before the call, so the capacity, n + 16, is based on
       the piece and leaves room for a block held back earlier. */
    if ((aes ? zel_aes_update(aes, data + at, n, out + written, n + 16, &n)
             : zel_des_update(des, data + at, n, out + written, n + 16, &n)) != RESULT_OK)
      return (size_t)-1;
    written += n;
    /* The piece size is worked out again because `n` now holds the output count. */
    at += length - at < piece ? length - at : piece;
  } while (at < length);
  if ((aes ? zel_aes_final(aes, out + written, 32, &n, filler) : zel_des_final(des, out + written, 32, &n, filler)) !=
      RESULT_OK)
    return (size_t)-1;
  /* On success this is the total length. The refusal value (size_t)-1 matches no length expected
     here, so the callers' comparison fails before their memcmp runs. */
  return written + n;
}

int zel_c_streams_in_pieces(int mode, int padding, int variant, size_t length, size_t piece) {
  /* The extra 48 bytes cover a padding block and the final's capacity: with 64 + 16 = 80 bytes
     written, its 32 end at 112, the buffer size. */
  unsigned char plain[64], key[24], streamed[64 + 48], back[64 + 48];
  unsigned char* whole = NULL;
  size_t whole_length = 0, filler = 0, streamed_filler = 0, n;
  zel_aes_ctx* aes = NULL;
  zel_des_ctx* des = NULL;
  int result = 0;
  fill(plain, sizeof plain, 8);
  fill(key, sizeof key, 9);
  if (zel_aes_encrypt(mode, padding, key, plain, length, &whole, &whole_length, &filler) != RESULT_OK) return 1;
  if (zel_aes_encrypt_create(mode, padding, key, &aes) != RESULT_OK) result = 2;
  /* The one-shot result is the reference: the stream must match it in length, bytes and filler
     count. */
  if (result == 0 && (stream_through(aes, NULL, plain, length, piece, streamed, &streamed_filler) != whole_length ||
                      memcmp(streamed, whole, whole_length) != 0 || streamed_filler != filler))
    result = 3;
  /* Freed and cleared because the same pointer takes the decryption context. If that create is
     skipped, the second free gets NULL and not a released context. */
  zel_aes_free(aes);
  aes = NULL;
  /* The stream learns the filler count at creation, before it sees any cipher text. */
  if (result == 0 && zel_aes_decrypt_create(mode, padding, key, filler, &aes) != RESULT_OK) result = 4;
  /* `streamed_filler` only fills the parameter here; its value is not checked after decryption. */
  if (result == 0 && ((n = stream_through(aes, NULL, whole, whole_length, piece, back, &streamed_filler)) != length ||
                      memcmp(back, plain, length) != 0))
    result = 5;
  zel_aes_free(aes);
  zel_free(whole);
  whole = NULL;
  /* The AES objects are all released by now and nothing of DES exists yet, so returning early
     leaks nothing. */
  if (result != 0) return result;

  /* DES under the default key. */
  if (zel_des_encrypt(variant, NULL, plain, length, &whole, &whole_length, &filler) != RESULT_OK) return 6;
  /* The null key must select the same key in the stream as in the one-shot call, or the comparison
     below fails. */
  if (zel_des_encrypt_create(variant, NULL, &des) != RESULT_OK) result = 7;
  if (result == 0 && (stream_through(NULL, des, plain, length, piece, streamed, &streamed_filler) != whole_length ||
                      memcmp(streamed, whole, whole_length) != 0 || streamed_filler != filler))
    result = 8;
  zel_des_free(des);
  des = NULL;
  if (result == 0 && zel_des_decrypt_create(variant, NULL, filler, &des) != RESULT_OK) result = 9;
  if (result == 0 && ((n = stream_through(NULL, des, whole, whole_length, piece, back, &streamed_filler)) != length ||
                      memcmp(back, plain, length) != 0))
    result = 10;
  zel_des_free(des);
  zel_free(whole);
  return result;
}

/* Base64 gives four characters for every started group of three bytes: 100 bytes make 102 / 3 * 4
   = 136 characters, and 0 bytes make an empty text. */
int zel_c_base64_round_trip(size_t length) {
  unsigned char data[100];
  char* text = NULL;
  unsigned char* back = NULL;
  size_t text_length = 0, back_length = 0;
  int result = 0;
  fill(data, sizeof data, 7);
  if (zel_base64_encode(data, length, &text, &text_length) != RESULT_OK) return 1;
  /* A text result reads as a C string. */
  if (strlen(text) != text_length || text_length != (length + 2) / 3 * 4) result = 2;
  if (result == 0 && zel_base64_decode(text, text_length, &back, &back_length) != RESULT_OK) result = 3;
  if (result == 0 && !same_bytes(back, back_length, data, length)) result = 4;
  zel_free(back);
  zel_free(text);
  return result;
}

/* A 512-bit modulus is 64 bytes, so the 100 plain bytes cannot fit one RSA block and the
   multi-block path is exercised. */
int zel_c_rsa_round_trip(int scheme) {
  unsigned char plain[100];
  unsigned char* cipher = NULL;
  unsigned char* back = NULL;
  size_t cipher_length = 0, filler = 0, back_length = 0;
  zel_rsa* key = NULL;
  zel_rsa* copy = NULL;
  char *n = NULL, *e = NULL, *d = NULL;
  int result = 0;
  fill(plain, sizeof plain, 8);
  if (zel_rsa_generate(512, &key) != RESULT_OK) return 1;
  if (zel_rsa_export(key, &n, &e, &d) != RESULT_OK) result = 2;
  /* Encryption uses the generated key and decryption this imported one, so success shows that the
     three texts carry the whole key. */
  if (result == 0 && zel_rsa_import(n, e, d, &copy) != RESULT_OK) result = 3;
  if (result == 0 && zel_rsa_encrypt(key, scheme, plain, sizeof plain, &cipher, &cipher_length, &filler) != RESULT_OK)
    result = 4;
  if (result == 0 && zel_rsa_decrypt(copy, scheme, cipher, cipher_length, filler, &back, &back_length) != RESULT_OK)
    result = 5;
  if (result == 0 && !same_bytes(back, back_length, plain, sizeof plain)) result = 6;
  zel_free(back);
  /* Without this, a failure or skip of step 7 would make the later zel_free release the same
     buffer twice. */
  back = NULL;
  if (result == 0 && zel_rsa_decrypt_exact(copy, scheme, cipher, cipher_length, &back, &back_length) != RESULT_OK)
    result = 7;
  if (result == 0 && !same_bytes(back, back_length, plain, sizeof plain)) result = 8;
  zel_free(back);
  zel_free(cipher);
  /* The exported texts are released like any other buffer, while the key objects need
     zel_rsa_free. */
  zel_free(n);
  zel_free(e);
  zel_free(d);
  zel_rsa_free(copy);
  zel_rsa_free(key);
  return result;
}
