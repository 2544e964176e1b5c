/* ZelEncrypt's C interface, included through zelencrypt.h: every family of the library through plain C functions, for
 * programs built with any compiler (MSVC included) and for languages with a C foreign-
 * function interface. Valid C11 and C++17; no C++ type crosses it and no exception
 * leaves it: whatever the library throws becomes RESULT_CRYPTO_EXCEPTION.
 *
 * Conventions, for every function below unless its comment says otherwise:
 *   - Returns an int result code (RESULT_OK on success; zel_result_text names each).
 *   - Output buffers are allocated by the library and owned by the caller, who releases
 *     each with zel_free (never with free or delete). A byte buffer holds the stated
 *     length plus one zero byte behind it, so a text result can be read as a C string.
 *   - On any result other than RESULT_OK nothing is written through an output pointer:
 *     `*output`, the lengths and the digest buffers keep what they held.
 *   - Lengths are size_t. A length or filler count beyond what the underlying operation
 *     takes (4 GiB - 1 bytes for the ciphers, less where a result would outgrow that) is
 *     refused with RESULT_INVALID_SIZE, before any byte of the data is read.
 *   - `data` may be null only with `length` 0 where a length of 0 is accepted.
 *   - Thread safety: the stateless functions may run on any number of threads at once;
 *     a zel_rsa, zel_md5_ctx, zel_sha1_ctx, zel_aes_ctx or zel_des_ctx object serves one
 *     thread at a time (distinct objects are independent). Each function says which kind
 *     it is.
 */
#ifndef ZELENCRYPT_ZELCINTERFACE_H
#define ZELENCRYPT_ZELCINTERFACE_H

#include <stddef.h>

#include <zelencrypt/ZelExport.h>

#ifdef __cplusplus
#include <zelencrypt/ZelResult.h>
extern "C" {
#else
/* The library's result codes (the same values as ZelResult.h for C++). */
#define RESULT_OK 0
#define RESULT_INVALID_SIZE (-10000)
#define RESULT_INVALID_PARAM (-10001)
#define RESULT_NOT_BLOCK_ALIGNED (-10014)
#define RESULT_CRYPTO_EXCEPTION (-99999)
#endif

/* ---- Library ---- */

/* The library's version, "major.minor.patch"; a static string. Thread-safe. */
ZEL_API const char* zel_version(void);

/* A static English sentence for `code`, a RESULT_* value; a sentence saying the code is
 * unknown for any other value. Thread-safe. */
ZEL_API const char* zel_result_text(int code);

/* Releases a buffer or text that a zel_* function returned; does nothing for null.
 * Thread-safe (for distinct buffers). */
ZEL_API void zel_free(void* p);

/* Sets the `n` bytes at `p` to zero in a way the compiler may not drop as a dead store, for
 * the caller's own copies of keys and plaintext before they are released (a plain memset of
 * memory never read again may be removed). Does nothing when `p` is null or `n` is 0.
 * Thread-safe (for distinct memory). CZelWipe::Wipe is the same operation in C++. */
ZEL_API void zel_wipe(void* p, size_t n);

/* ---- AES-128 (ECB, CBC, CFB-128, OFB), through Crypto++ ---- */

#define ZEL_AES_ECB 0
#define ZEL_AES_CBC 1
#define ZEL_AES_CFB 2
#define ZEL_AES_OFB 3

/* The padding values (the AESBlockPadding values of CZelAES.h). */
#define ZEL_AES_NO_PADDING 0
#define ZEL_AES_ZEROS_PADDING 1
#define ZEL_AES_PKCS_PADDING 2
#define ZEL_AES_ONE_AND_ZEROS_PADDING 3
#define ZEL_AES_DEFAULT_PADDING 4

/* Encrypts `length` bytes at `data` under the 16-byte `key16` (null: the deployment's
 * default AES key) in `mode` with `padding`, exactly as the CZelAES operation of that mode
 * (the deployment's IV in CBC, CFB and OFB). On RESULT_OK `*output` holds `*output_length`
 * bytes of ciphertext and `*filler_count` the count to hand to zel_aes_decrypt.
 * Refuses: a null `data`, `output`, `output_length` or `filler_count`, a `length` of 0, a
 * `mode` or `padding` outside the values above (RESULT_INVALID_PARAM); a `length` whose
 * ciphertext, with its zero byte, would not fit in 4 GiB - 1 bytes (RESULT_INVALID_SIZE);
 * otherwise the codes of CZelAES. Thread-safe. */
ZEL_API int zel_aes_encrypt(int mode, int padding, const unsigned char* key16, const void* data, size_t length,
                            unsigned char** output, size_t* output_length, size_t* filler_count);

/* Decrypts what zel_aes_encrypt produced with the same mode, padding and key, given its
 * filler count, exactly as the CZelAES ...InvCipher operation of that mode. Refusals as
 * zel_aes_encrypt (a `length` of 0 too: no ciphertext is empty), and the codes of CZelAES
 * (RESULT_NOT_BLOCK_ALIGNED, RESULT_CRYPTO_EXCEPTION for padding found invalid).
 * Thread-safe.
 * WARNING: in ECB and CBC with a checked padding, a caller that reveals whether
 * decryption failed offers a padding oracle; never expose the result to untrusted
 * parties. */
ZEL_API int zel_aes_decrypt(int mode, int padding, const unsigned char* key16, const void* data, size_t length,
                            size_t filler_count, unsigned char** output, size_t* output_length);

/* Decrypts an ECB or CBC ciphertext under a padding that records the length (PKCS,
 * one-and-zeros, default) without a filler count: `*output` receives exactly the
 * plaintext, as CZelAES's ...InvCipherExact. Refusals as zel_aes_decrypt, and
 * RESULT_INVALID_PARAM for CFB, OFB and the paddings that record nothing. Thread-safe.
 * The WARNING of zel_aes_decrypt applies. */
ZEL_API int zel_aes_decrypt_exact(int mode, int padding, const unsigned char* key16, const void* data, size_t length,
                                  unsigned char** output, size_t* output_length);

/* Streams: one message in pieces of any size, into the caller's buffers, exactly as the
 * one-shot functions above (CZelAESStream in C++). For every way of cutting a message,
 * the bytes of the updates and the final, one after the other, are zel_aes_encrypt's
 * (resp. zel_aes_decrypt's or, where the padding records the length, zel_aes_decrypt_exact's)
 * output, and the final's filler count is theirs; a message is not limited to 4 GiB.
 * Where a one-shot function refuses a message, the stream returns the same code, at the
 * latest from zel_aes_final; an empty message, which the one-shot functions refuse in both
 * directions, is refused by zel_aes_final with RESULT_INVALID_PARAM (the C++ class accepts
 * an empty ciphertext). A context serves one thread at a time.
 *
 * `key16` may be null for the deployment's default AES key, with any padding. Decrypting,
 * `filler_count` is what encryption returned; it is 0 where the padding records the length
 * (ECB and CBC with PKCS, one-and-zeros or default padding; the padding's own length is
 * accepted too, any other count is refused by zel_aes_final with RESULT_NOT_BLOCK_ALIGNED).
 * Creation refuses a null `ctx` and an unknown `mode` or `padding` (RESULT_INVALID_PARAM),
 * a filler count above 16 where the padding records the length (RESULT_NOT_BLOCK_ALIGNED)
 * or above 4 GiB - 1 (RESULT_INVALID_SIZE), and PKCS or one-and-zeros padding in CFB and
 * OFB (RESULT_CRYPTO_EXCEPTION); `*ctx` is then left as it was.
 *
 * Capacities: an update writes at most `length` + 15 bytes to `out`, the final at most 16,
 * so `length` + 16 and 32 always suffice. A capacity below what the step would write gives
 * RESULT_INVALID_SIZE and a null `ctx`, `out_length` (or `out` with a non-zero capacity,
 * `data` with a non-zero length) RESULT_INVALID_PARAM, before anything is consumed: the
 * step may be repeated. `*filler_count` (which may be null) receives the bytes added by
 * encryption or removed by decryption. After zel_aes_final, but for those two refusals,
 * the context starts a new message with the same settings.
 *
 * WARNING: when zel_aes_final of a decryption returns RESULT_CRYPTO_EXCEPTION, the bytes
 * the updates returned are not plaintext: discard them. A caller that reveals whether
 * decryption failed offers a padding oracle; never expose the result to untrusted parties. */
typedef struct zel_aes_ctx zel_aes_ctx;

ZEL_API int zel_aes_encrypt_create(int mode, int padding, const unsigned char* key16, zel_aes_ctx** ctx);
ZEL_API int zel_aes_decrypt_create(int mode, int padding, const unsigned char* key16, size_t filler_count,
                                   zel_aes_ctx** ctx);
ZEL_API int zel_aes_update(zel_aes_ctx* ctx, const void* data, size_t length, unsigned char* out, size_t out_capacity,
                           size_t* out_length);
ZEL_API int zel_aes_final(zel_aes_ctx* ctx, unsigned char* out, size_t out_capacity, size_t* out_length,
                          size_t* filler_count);
/* Releases a context, its key schedule, chaining value and buffered bytes overwritten
 * first; does nothing for null. */
ZEL_API void zel_aes_free(zel_aes_ctx* ctx);

/* ---- DES and triple DES (ECB with zero filler), through Crypto++ ---- */

#define ZEL_DES 1  /* single DES, 8-byte key */
#define ZEL_DES2 2 /* two-key triple DES, 16-byte key */
#define ZEL_DES3 3 /* three-key triple DES, 24-byte key */

/* Encrypts under `variant` with the `key` of 8, 16 or 24 bytes that the variant reads
 * (null: the deployment's default DES key), exactly as CZelDES. Refusals as
 * zel_aes_encrypt, with RESULT_INVALID_PARAM for an unknown `variant`. Thread-safe. */
ZEL_API int zel_des_encrypt(int variant, const unsigned char* key, const void* data, size_t length,
                            unsigned char** output, size_t* output_length, size_t* filler_count);
/* Decrypts what zel_des_encrypt produced, given its filler count, exactly as CZelDES.
 * Refusals as zel_des_encrypt (a `length` of 0 too). Thread-safe. */
ZEL_API int zel_des_decrypt(int variant, const unsigned char* key, const void* data, size_t length, size_t filler_count,
                            unsigned char** output, size_t* output_length);

/* Streams over DES, as the AES streams above (CZelDESStream in C++): exactly
 * zel_des_encrypt's and zel_des_decrypt's output for every cut. `key` may be null for the
 * deployment's default DES key. Creation refuses a null `ctx` and an unknown `variant`
 * (RESULT_INVALID_PARAM) and a filler count above 4 GiB - 1 (RESULT_INVALID_SIZE). An
 * update writes at most `length` + 7 bytes, the final at most 15; `length` + 16 and 32
 * always suffice. The refusals, the filler count and the new message after the final are
 * those of the AES streams. A context serves one thread at a time. */
typedef struct zel_des_ctx zel_des_ctx;

ZEL_API int zel_des_encrypt_create(int variant, const unsigned char* key, zel_des_ctx** ctx);
ZEL_API int zel_des_decrypt_create(int variant, const unsigned char* key, size_t filler_count, zel_des_ctx** ctx);
ZEL_API int zel_des_update(zel_des_ctx* ctx, const void* data, size_t length, unsigned char* out, size_t out_capacity,
                           size_t* out_length);
ZEL_API int zel_des_final(zel_des_ctx* ctx, unsigned char* out, size_t out_capacity, size_t* out_length,
                          size_t* filler_count);
/* Releases a context, its key schedule and buffered bytes overwritten first; does nothing
 * for null. */
ZEL_API void zel_des_free(zel_des_ctx* ctx);

/* ---- The library's own AES-128 engine (ECB, zero completion) ---- */

/* Encrypts `length` bytes under the 16-byte `key16` (null: the deployment's default AES
 * key), as CZelAES128::Cipher: the output is `length` rounded up to a multiple of 16, a
 * partial last block completed with zero bytes (0 bytes give an empty output).
 * RESULT_INVALID_PARAM for a null `output` or `output_length`, or a null `data` with a
 * non-zero `length`; RESULT_INVALID_SIZE for a `length` above 4,294,967,280 (the output,
 * with its zero byte, would not fit in 4 GiB - 1 bytes).
 * Thread-safe (each call uses its own engine state). */
ZEL_API int zel_aes128_encrypt(const unsigned char* key16, const void* data, size_t length, unsigned char** output,
                               size_t* output_length);
/* Decrypts as CZelAES128::InvCipher: never shortened. Refusals as zel_aes128_encrypt.
 * Thread-safe. */
ZEL_API int zel_aes128_decrypt(const unsigned char* key16, const void* data, size_t length, unsigned char** output,
                               size_t* output_length);

/* ---- Digests and CRC (own code) ---- */

/* MD5 (RFC 1321) and SHA-1 (FIPS 180) of `length` bytes at `data`, any length, into the
 * caller's 16 or 20 bytes. RESULT_INVALID_PARAM for a null `digest`, or a null `data`
 * with a non-zero length. Thread-safe.
 * WARNING: MD5 and SHA-1 are broken for collision resistance; never use them for
 * signatures or against a party who chooses the data. */
ZEL_API int zel_md5(const void* data, size_t length, unsigned char digest[16]);
ZEL_API int zel_sha1(const void* data, size_t length, unsigned char digest[20]);

/* CRC-16/XMODEM (polynomial 0x1021, initial value 0, no reflection, no final XOR) of the
 * `length` bytes at `data`; 0 for an empty range or a null `data`. Returns the CRC, not a
 * result code. Thread-safe. */
ZEL_API unsigned short zel_crc16(const void* data, size_t length);

/* Continues a CRC-16/XMODEM: the CRC of the bytes before, then these `length` bytes. Start
 * with 0; zel_crc16_update(zel_crc16(a), b) is the CRC of a followed by b. A null `data`
 * counts as no bytes: `crc` comes back unchanged. Thread-safe. */
ZEL_API unsigned short zel_crc16_update(unsigned short crc, const void* data, size_t length);

/* Incremental MD5 and SHA-1 over a message handed in pieces of any length, 64-bit total.
 * For every way of cutting a message, the updates and the final give zel_md5 / zel_sha1 of
 * the whole. A context serves one thread at a time. */
typedef struct zel_md5_ctx zel_md5_ctx;
typedef struct zel_sha1_ctx zel_sha1_ctx;

/* Makes a context ready for the first piece into `*ctx`; release it with the matching
 * free. RESULT_INVALID_PARAM for a null `ctx`. */
ZEL_API int zel_md5_create(zel_md5_ctx** ctx);
/* Appends `length` bytes at `data` (null allowed with 0). RESULT_INVALID_PARAM for a null
 * `ctx`, or a null `data` with a non-zero length. */
ZEL_API int zel_md5_update(zel_md5_ctx* ctx, const void* data, size_t length);
/* Writes the digest of the pieces since the create or the last final to `digest`; the
 * context then starts a new message. RESULT_INVALID_PARAM for a null argument. */
ZEL_API int zel_md5_final(zel_md5_ctx* ctx, unsigned char digest[16]);
/* Makes `*copy` a new context holding the pieces `ctx` has had since its create or last
 * final, so that both can go on independently (hashlib's copy(), HMAC's saved states).
 * RESULT_INVALID_PARAM for a null argument, and `*copy` is then left as it was. A context
 * that is being updated on another thread must not be copied. */
ZEL_API int zel_md5_copy(const zel_md5_ctx* ctx, zel_md5_ctx** copy);
/* Releases a context, its state overwritten first; does nothing for null. */
ZEL_API void zel_md5_free(zel_md5_ctx* ctx);

ZEL_API int zel_sha1_create(zel_sha1_ctx** ctx);
ZEL_API int zel_sha1_update(zel_sha1_ctx* ctx, const void* data, size_t length);
ZEL_API int zel_sha1_final(zel_sha1_ctx* ctx, unsigned char digest[20]);
ZEL_API int zel_sha1_copy(const zel_sha1_ctx* ctx, zel_sha1_ctx** copy);
ZEL_API void zel_sha1_free(zel_sha1_ctx* ctx);

/* ---- Base64 (RFC 4648 alphabet, "=" padding, no line breaks) ---- */

/* Encodes `length` bytes (0 allowed) into `*text`, `*text_length` characters followed by
 * a zero byte. RESULT_INVALID_PARAM for a null `text` or `text_length`, or a null `data`
 * with a non-zero `length`; RESULT_INVALID_SIZE for a `length` whose text would not fit in
 * a size_t. Thread-safe. */
ZEL_API int zel_base64_encode(const void* data, size_t length, char** text, size_t* text_length);

/* Decodes `length` characters with the strict rules of CZelBase64::BASE64_Decode (a
 * multiple of 4 characters, the alphabet only, "=" only as the last one or two): a
 * `length` no multiple of 4 gives RESULT_NOT_BLOCK_ALIGNED, any other fault in the text
 * RESULT_CRYPTO_EXCEPTION; 0 characters give an empty output. RESULT_INVALID_PARAM for a
 * null `output` or `output_length`, or a null `text` with a non-zero `length`. The output
 * holds exactly the decoded bytes. Thread-safe. */
ZEL_API int zel_base64_decode(const char* text, size_t length, unsigned char** output, size_t* output_length);

/* ---- RSA (RSAES-OAEP-SHA1 and RSAES-PKCS1-v1_5 over buffers of any length) ---- */

#define ZEL_RSA_OAEP 0
#define ZEL_RSA_PKCS1V15 1

/* An RSA key (n, e and, for a private key, d); as CZelRSA. One thread at a time. */
typedef struct zel_rsa zel_rsa;

/* Generates a key of `bits` bits (e = 17) into `*key`. RESULT_INVALID_PARAM for a null
 * `key`; RESULT_INVALID_SIZE for `bits` below 16 or above 16384. */
ZEL_API int zel_rsa_generate(unsigned bits, zel_rsa** key);

/* Imports n, e and d from texts as CZelRSA reads them (decimal, or the other forms it
 * accepts, big-endian); a null `d` makes a public key (d = 0), which encrypts only.
 * RESULT_INVALID_PARAM for a null `n`, `e` or `key`. Nothing is checked, as in CZelRSA:
 * a bad key is refused by the operations. */
ZEL_API int zel_rsa_import(const char* n, const char* e, const char* d, zel_rsa** key);

/* Exports the components as decimal texts, each released with zel_free; any of `n`, `e`,
 * `d` may be null to skip that component. RESULT_INVALID_PARAM for a null `key`. */
ZEL_API int zel_rsa_export(const zel_rsa* key, char** n, char** e, char** d);

/* Releases a key, overwritten first; does nothing for null. */
ZEL_API void zel_rsa_free(zel_rsa* key);

/* Chunked encryption under `scheme`, as CZelRSA::CipherOAEP / CipherPK1v15. Refusals:
 * a null `key`, `data`, `output`, `output_length` or `filler_count`, a `length` of 0, a
 * `scheme` outside the values above (RESULT_INVALID_PARAM); a `length` above 4 GiB - 1
 * (RESULT_INVALID_SIZE); otherwise the codes of CZelRSA. */
ZEL_API int zel_rsa_encrypt(zel_rsa* key, int scheme, const void* data, size_t length, unsigned char** output,
                            size_t* output_length, size_t* filler_count);
/* Chunked decryption with the filler count, as CZelRSA::InvCipherOAEP / InvCipherPK1v15.
 * Refusals as zel_rsa_encrypt.
 * WARNING: with ZEL_RSA_PKCS1V15, a caller that reveals whether decryption failed offers
 * a padding oracle (Bleichenbacher); use OAEP for new designs. */
ZEL_API int zel_rsa_decrypt(zel_rsa* key, int scheme, const void* data, size_t length, size_t filler_count,
                            unsigned char** output, size_t* output_length);
/* Exact chunked decryption without a filler count, as CZelRSA::InvCipherOAEPExact /
 * InvCipherPK1v15Exact. Refusals as zel_rsa_encrypt. The WARNING of zel_rsa_decrypt
 * applies. */
ZEL_API int zel_rsa_decrypt_exact(zel_rsa* key, int scheme, const void* data, size_t length, unsigned char** output,
                                  size_t* output_length);

#ifdef __cplusplus
}
#endif

#endif /* ZELENCRYPT_ZELCINTERFACE_H */
