/* The C11 callers of capi_from_c.c, declared for the C++ test that runs them. */
#ifndef ZELTEST_CAPI_FROM_C_H
#define ZELTEST_CAPI_FROM_C_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZEL_C_RESULT_CODES 5

/* RESULT_OK, RESULT_INVALID_SIZE, RESULT_INVALID_PARAM, RESULT_NOT_BLOCK_ALIGNED and
 * RESULT_CRYPTO_EXCEPTION, as the C header defines them. */
void zel_c_result_codes(int codes[ZEL_C_RESULT_CODES]);
const char* zel_c_version(void);

/* Each returns 0, or the number of the step that failed. */
int zel_c_aes_round_trip(int mode, int padding, size_t length); /* length <= 64 */
int zel_c_des_round_trip(int variant, size_t length);           /* length <= 40 */
int zel_c_aes128_round_trip(size_t length);                     /* length <= 48 */
int zel_c_digests_in_pieces(size_t length, size_t piece);       /* length <= 300, piece >= 1 */
/* The AES stream of `mode`/`padding` and the DES stream of `variant`, both ways. */
int zel_c_streams_in_pieces(int mode, int padding, int variant, size_t length, size_t piece); /* length <= 64 */
int zel_c_base64_round_trip(size_t length);                                                   /* length <= 100 */
int zel_c_rsa_round_trip(int scheme);

#ifdef __cplusplus
}
#endif

#endif
