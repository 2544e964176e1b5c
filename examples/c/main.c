/* Uses every family of ZelEncrypt through its C interface (zelencrypt.h), as a C program
 * built with any compiler would: AES, DES, the AES-128 engine, MD5 and SHA-1 (one-shot and
 * incremental), CRC-16, Base64 and RSA. Prints one line per family and exits non-zero when
 * any check fails.
 *
 * Every buffer the library returns is released with zel_free, never with free: the library
 * may use another heap than the caller (a DLL with its own C runtime, for one). */
#include <stdio.h>
#include <string.h>

#include <zelencrypt/zelencrypt.h>

/* Total of failed checks over all families. The check_ functions copy it on entry and hand the
   copy to report; main turns a non-zero total into exit code 1. */
static int failures;

/* Counts a failed check of `family` and says which, with the library's text for `code`. */
static int fail(const char* family, const char* what, int code) {
  printf("%s: %s failed: %s (%d)\n", family, what, zel_result_text(code), code);
  ++failures;
  return 0;
}

/* A result code that must be RESULT_OK. */
static int ok(const char* family, const char* what, int code) {
  return code == RESULT_OK ? 1 : fail(family, what, code);
}

/* A condition that must hold. */
static int expect(const char* family, const char* what, int condition) {
  return condition ? 1 : fail(family, what, RESULT_OK);
}

/* before is the value of failures when the family began. With before 3 and failures still 3 the
   line says ok, although earlier families failed. */
static void report(const char* family, int before, const char* detail) {
  printf("%-8s %s  %s\n", family, failures == before ? "ok    " : "FAILED", detail);
}

/* A message of every byte value, zero bytes included: nothing may stop at a terminator. */
static unsigned char message[300];

static void fill_message(void) {
  size_t i;
  /* The factor 7 is odd, so 256 consecutive indexes give 256 different values, and 300 bytes hold
     them all. The first zero byte is at index 219 (219 * 7 + 3 = 1536 = 6 * 256), so of the sizes
     in lengths only the full message contains one; a message of 219 bytes or fewer would lose that
     case. */
  for (i = 0; i < sizeof message; ++i) message[i] = (unsigned char)(i * 7 + 3);
}

static const unsigned char aes_key[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                                          0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
/* One key for the three variants of check_des. Its three 8-byte parts differ, because triple DES
   with equal neighbouring keys collapses to single DES and a mixed-up variant could then go
   unnoticed. */
static const unsigned char des_key[24] = {0x13, 0x34, 0x57, 0x79, 0x9b, 0xbc, 0xdf, 0xf1, 0x23, 0x45, 0x67, 0x89,
                                          0xab, 0xcd, 0xef, 0x01, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23};

/* Lengths that cross the block boundaries of AES (16) and DES (8). */
static const size_t lengths[] = {1, 7, 8, 15, 16, 17, 31, 32, 33, 100, sizeof message};
#define LENGTH_COUNT (sizeof lengths / sizeof lengths[0])

/* ---- AES through Crypto++ ---- */

struct aes_case {
  int mode;
  int padding;
  int exact; /* the padding records the length: zel_aes_decrypt_exact applies */
};

/* ZEL_AES_DEFAULT_PADDING is marked exact under CBC but not under OFB: the flag belongs to the
   pair of mode and padding and has to be chosen for each new row. */
static const struct aes_case aes_cases[] = {
    {ZEL_AES_ECB, ZEL_AES_PKCS_PADDING, 1},    {ZEL_AES_ECB, ZEL_AES_ZEROS_PADDING, 0},
    {ZEL_AES_CBC, ZEL_AES_PKCS_PADDING, 1},    {ZEL_AES_CBC, ZEL_AES_ONE_AND_ZEROS_PADDING, 1},
    {ZEL_AES_CBC, ZEL_AES_DEFAULT_PADDING, 1}, {ZEL_AES_CFB, ZEL_AES_NO_PADDING, 0},
    {ZEL_AES_CFB, ZEL_AES_ZEROS_PADDING, 0},   {ZEL_AES_OFB, ZEL_AES_NO_PADDING, 0},
    {ZEL_AES_OFB, ZEL_AES_DEFAULT_PADDING, 0},
};

/* Runs the rows of aes_cases over all lengths and both keys, 9 * 11 * 2 = 198 attempts, counted in
   runs before the encryption so that a failed one counts too. Then come a refused call and a
   comparison of streaming with the one-shot call. */
static void check_aes(void) {
  const int before = failures;
  size_t c, l, k;
  int runs = 0;
  for (c = 0; c < sizeof aes_cases / sizeof aes_cases[0]; ++c) {
    const struct aes_case* t = &aes_cases[c];
    for (l = 0; l < LENGTH_COUNT; ++l) {
      /* The explicit key, then the deployment's default key. */
      for (k = 0; k < 2; ++k) {
        const unsigned char* key = k == 0 ? aes_key : NULL;
        unsigned char* cipher = NULL;
        unsigned char* plain = NULL;
        size_t cipher_length = 0, filler = 0, plain_length = 0;
        ++runs;
        if (!ok("aes", "encrypt",
                zel_aes_encrypt(t->mode, t->padding, key, message, lengths[l], &cipher, &cipher_length, &filler)))
          continue;
        /* filler is exactly the growth: 17 bytes with a filler of 15 must give 32. The second
           condition reads the byte just after the ciphertext, which has to exist and be zero
           although cipher_length does not count it. */
        expect("aes", "ciphertext length", cipher_length == lengths[l] + filler && cipher[cipher_length] == 0);
        if (lengths[l] >= 8) /* shorter ones may match by chance under some key */
          expect("aes", "ciphertext differs from the message", memcmp(cipher, message, lengths[l]) != 0);
        if (ok("aes", "decrypt",
               zel_aes_decrypt(t->mode, t->padding, key, cipher, cipher_length, filler, &plain, &plain_length)))
          expect("aes", "round trip", plain_length == lengths[l] && memcmp(plain, message, lengths[l]) == 0);
        zel_free(plain);
        /* The second zel_free(plain) also runs for rows that skip decrypt_exact; without this
           reset it would release the same buffer twice. */
        plain = NULL;
        if (t->exact &&
            ok("aes", "decrypt_exact",
               zel_aes_decrypt_exact(t->mode, t->padding, key, cipher, cipher_length, &plain, &plain_length)))
          expect("aes", "exact round trip", plain_length == lengths[l] && memcmp(plain, message, lengths[l]) == 0);
        zel_free(plain);
        zel_free(cipher);
      }
    }
  }
  {
    /* A refusal writes nothing through the output pointers. */
    unsigned char* untouched = (unsigned char*)message;
    size_t length = 12345, filler = 678;
    expect("aes", "unknown mode refused",
           zel_aes_encrypt(99, ZEL_AES_PKCS_PADDING, aes_key, message, 16, &untouched, &length, &filler) ==
               RESULT_INVALID_PARAM);
    expect("aes", "outputs kept on refusal", untouched == message && length == 12345 && filler == 678);
  }
  {
    /* The message in pieces of 100 bytes through a stream context: the one-shot ciphertext. */
    unsigned char streamed[sizeof message + 16];
    unsigned char* cipher = NULL;
    size_t at = 0, written = 0, filler = 0, cipher_length = 0, one_shot_filler = 0, i;
    zel_aes_ctx* ctx = NULL;
    if (ok("aes", "stream create", zel_aes_encrypt_create(ZEL_AES_CBC, ZEL_AES_PKCS_PADDING, aes_key, &ctx))) {
      /* 300 is a multiple of 100, so the pieces begin at 0, 100 and 200 and end exactly with the
         message. Another message or piece size would need a shorter last piece, or the update
         would read past the array. */
      for (i = 0; i < sizeof message; i += 100) {
        if (!ok("aes", "stream update", zel_aes_update(ctx, message + i, 100, streamed + at, 116, &written))) break;
        /* CBC works in 16-byte blocks and 100 is not a multiple of 16, so the output position
           follows written and not the size of the piece. */
        at += written;
      }
      /* The one-shot call runs only after a successful final. written then holds the final's own
         output, so at + written is the full length, compared before memcmp relies on it. */
      if (ok("aes", "stream final", zel_aes_final(ctx, streamed + at, 32, &written, &filler)) &&
          ok("aes", "encrypt",
             zel_aes_encrypt(ZEL_AES_CBC, ZEL_AES_PKCS_PADDING, aes_key, message, sizeof message, &cipher,
                             &cipher_length, &one_shot_filler)))
        expect(
            "aes", "stream is the one-shot ciphertext",
            at + written == cipher_length && memcmp(streamed, cipher, cipher_length) == 0 && filler == one_shot_filler);
      zel_free(cipher);
      zel_aes_free(ctx);
    }
  }
  {
    char detail[64];
    snprintf(detail, sizeof detail, "%d round trips, 4 modes", runs);
    report("aes", before, detail);
  }
}

/* ---- DES and triple DES ---- */

static void check_des(void) {
  static const int variants[] = {ZEL_DES, ZEL_DES2, ZEL_DES3};
  const int before = failures;
  size_t v, l;
  for (v = 0; v < sizeof variants / sizeof variants[0]; ++v) {
    for (l = 0; l < LENGTH_COUNT; ++l) {
      unsigned char* cipher = NULL;
      unsigned char* plain = NULL;
      size_t cipher_length = 0, filler = 0, plain_length = 0;
      if (!ok("des", "encrypt",
              zel_des_encrypt(variants[v], des_key, message, lengths[l], &cipher, &cipher_length, &filler)))
        continue;
      /* Whole 8-byte blocks, with the growth equal to filler: if 17 bytes become 24, the filler
         has to be 7. */
      expect("des", "ciphertext length", cipher_length % 8 == 0 && cipher_length == lengths[l] + filler);
      if (ok("des", "decrypt",
             zel_des_decrypt(variants[v], des_key, cipher, cipher_length, filler, &plain, &plain_length)))
        expect("des", "round trip", plain_length == lengths[l] && memcmp(plain, message, lengths[l]) == 0);
      zel_free(plain);
      zel_free(cipher);
    }
  }
  report("des", before, "DES, 2-key and 3-key triple DES");
}

/* ---- The library's own AES-128 engine ---- */

static void check_aes128(void) {
  const int before = failures;
  size_t l, i;
  for (l = 0; l < LENGTH_COUNT; ++l) {
    /* Rounds up to whole 16-byte blocks in integer arithmetic: 1 gives 16, 16 stays 16, 17 gives
       32 and 300 gives 304. */
    const size_t rounded = (lengths[l] + 15) / 16 * 16;
    unsigned char* cipher = NULL;
    unsigned char* plain = NULL;
    size_t cipher_length = 0, plain_length = 0;
    if (!ok("aes128", "encrypt", zel_aes128_encrypt(aes_key, message, lengths[l], &cipher, &cipher_length))) continue;
    expect("aes128", "ciphertext length", cipher_length == rounded);
    if (ok("aes128", "decrypt", zel_aes128_decrypt(aes_key, cipher, cipher_length, &plain, &plain_length))) {
      /* Never shortened: the zero bytes that completed the last block come back. */
      int zeros = 1;
      /* For a length of 17 this tests bytes 17 to 31. One non-zero byte clears zeros for good; a
         length that is already a multiple of 16 leaves nothing to test. */
      for (i = lengths[l]; i < plain_length; ++i) zeros &= plain[i] == 0;
      expect("aes128", "round trip", plain_length == rounded && memcmp(plain, message, lengths[l]) == 0 && zeros);
    }
    zel_free(plain);
    zel_free(cipher);
  }
  {
    /* The engine and Crypto++'s AES in ECB without padding are one cipher. */
    unsigned char* own = NULL;
    unsigned char* reference = NULL;
    size_t own_length = 0, reference_length = 0, filler = 0;
    /* 64 bytes are four whole blocks, which ECB needs when there is no padding to complete the
       last one. */
    if (ok("aes128", "encrypt", zel_aes128_encrypt(aes_key, message, 64, &own, &own_length)) &&
        ok("aes128", "ECB encrypt",
           zel_aes_encrypt(ZEL_AES_ECB, ZEL_AES_NO_PADDING, aes_key, message, 64, &reference, &reference_length,
                           &filler)))
      expect("aes128", "same as ECB", own_length == reference_length && memcmp(own, reference, own_length) == 0);
    zel_free(reference);
    zel_free(own);
  }
  report("aes128", before, "round trips, same blocks as ECB");
}

/* ---- MD5 and SHA-1, one-shot and incremental ---- */

static void hex(const unsigned char* bytes, size_t length, char* text) {
  /* text needs room for 2 * length + 1 characters, which is 41 for a SHA-1 digest. The high four
     bits come first, so the byte 0x3f becomes "3f". */
  static const char digits[] = "0123456789abcdef";
  size_t i;
  for (i = 0; i < length; ++i) {
    text[2 * i] = digits[bytes[i] >> 4];
    text[2 * i + 1] = digits[bytes[i] & 15];
  }
  text[2 * length] = '\0';
}

/* Takes the one-shot digests as the reference and feeds the same message in three pieces to one
   MD5 and one SHA-1 context, over and over. The contexts are created only once, so the loop also
   tests that a final leaves them ready for the next message: leftover state would spoil the
   following digest. */
static void check_digests(void) {
  const int before = failures;
  unsigned char md5[16], sha1[20], piece_md5[16], piece_sha1[20], empty_md5[16], empty_sha1[20];
  zel_md5_ctx* m = NULL;
  zel_sha1_ctx* s = NULL;
  size_t cut, second;
  char text[41];

  /* The || chain stops at the first failure, so m and s may still be NULL in the cleanup of this
     branch. */
  if (!ok("digest", "md5", zel_md5(message, sizeof message, md5)) ||
      !ok("digest", "sha1", zel_sha1(message, sizeof message, sha1)) ||
      !ok("digest", "md5 of nothing", zel_md5(NULL, 0, empty_md5)) ||
      !ok("digest", "sha1 of nothing", zel_sha1(NULL, 0, empty_sha1)) ||
      !ok("digest", "md5_create", zel_md5_create(&m)) || !ok("digest", "sha1_create", zel_sha1_create(&s))) {
    zel_md5_free(m);
    zel_sha1_free(s);
    report("digest", before, "");
    return;
  }
  expect("digest", "digests of different messages differ", memcmp(md5, empty_md5, 16) != 0);
  /* Every cut of the message into three pieces (the second of 0, 1, 63, 64 or 65 bytes)
   * gives the one-shot digest: the pieces cross the 64-byte block at every offset. */
  for (cut = 0; cut <= sizeof message; ++cut) {
    static const size_t seconds[] = {0, 1, 63, 64, 65};
    for (second = 0; second < sizeof seconds / sizeof seconds[0]; ++second) {
      /* Trims the second piece at the end of the message: a cut at 280 with 63 wanted gives a
         middle of 20 and a rest of 0. cut + middle never exceeds 300, so the unsigned subtraction
         for rest cannot wrap. */
      const size_t middle = cut + seconds[second] <= sizeof message ? seconds[second] : sizeof message - cut;
      const size_t rest = sizeof message - cut - middle;
      ok("digest", "md5_update", zel_md5_update(m, message, cut));
      ok("digest", "md5_update", zel_md5_update(m, message + cut, middle));
      ok("digest", "md5_update", zel_md5_update(m, message + cut + middle, rest));
      ok("digest", "md5_final", zel_md5_final(m, piece_md5));
      ok("digest", "sha1_update", zel_sha1_update(s, message, cut));
      ok("digest", "sha1_update", zel_sha1_update(s, message + cut, middle));
      ok("digest", "sha1_update", zel_sha1_update(s, message + cut + middle, rest));
      ok("digest", "sha1_final", zel_sha1_final(s, piece_sha1));
      if (!expect("digest", "pieces give the one-shot md5", memcmp(piece_md5, md5, 16) == 0) ||
          !expect("digest", "pieces give the one-shot sha1", memcmp(piece_sha1, sha1, 20) == 0))
        cut = sizeof message; /* one report is enough */
    }
  }
  /* After a final the context starts a new message: nothing in gives the empty digest. */
  ok("digest", "md5_final", zel_md5_final(m, piece_md5));
  ok("digest", "sha1_final", zel_sha1_final(s, piece_sha1));
  expect("digest", "empty md5 after final", memcmp(piece_md5, empty_md5, 16) == 0);
  expect("digest", "empty sha1 after final", memcmp(piece_sha1, empty_sha1, 20) == 0);
  expect("digest", "null digest refused", zel_md5(message, 1, NULL) == RESULT_INVALID_PARAM);
  zel_md5_free(m);
  zel_sha1_free(s);

  hex(sha1, 20, text);
  report("digest", before, text);
}

/* ---- CRC-16/XMODEM ---- */

/* The CRC bit by bit, straight from its definition. */
static unsigned short crc16_bitwise(const unsigned char* data, size_t length) {
  /* Starts from 0, which is also the result for no bytes. Each byte enters at the top of the
     16-bit value, and the polynomial is applied when the bit shifted out was 1. For the single
     byte 0x01, crc begins as 0x0100, reaches 0x8000 after seven shifts, and the eighth gives
     0x1021. */
  unsigned crc = 0;
  size_t i;
  int bit;
  for (i = 0; i < length; ++i) {
    crc ^= (unsigned)data[i] << 8;
    for (bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xffff : (crc << 1) & 0xffff;
  }
  return (unsigned short)crc;
}

/* Tests the library against crc16_bitwise for prefixes of 0 to 300 bytes, then against itself for
   CRCs continued from a cut. Each loop stops at its first mismatch, which avoids hundreds of
   identical reports. */
static void check_crc(void) {
  const int before = failures;
  size_t l, cut;
  char detail[32];
  for (l = 0; l <= sizeof message; ++l)
    if (!expect("crc", "same as the bitwise CRC", zel_crc16(message, l) == crc16_bitwise(message, l))) break;
  /* The CRC of the first cut bytes is the starting value for the rest. Cut 0 continues from the
     CRC of nothing, and cut 300 adds no bytes. */
  for (cut = 0; cut <= sizeof message; ++cut)
    if (!expect("crc", "update continues the CRC",
                zel_crc16_update(zel_crc16(message, cut), message + cut, sizeof message - cut) ==
                    zel_crc16(message, sizeof message)))
      break;
  expect("crc", "empty input", zel_crc16(NULL, 0) == 0);
  snprintf(detail, sizeof detail, "%04x", (unsigned)zel_crc16(message, sizeof message));
  report("crc", before, detail);
}

/* ---- Base64 ---- */

static void check_base64(void) {
  const int before = failures;
  size_t l, i;
  /* 0 to 64 covers each remainder modulo 3, which decides between no, one and two = characters at
     the end. */
  for (l = 0; l <= 64; ++l) {
    char* text = NULL;
    unsigned char* bytes = NULL;
    size_t text_length = 0, bytes_length = 0;
    int alphabet = 1;
    if (!ok("base64", "encode", zel_base64_encode(message, l, &text, &text_length))) continue;
    /* Every started group of 3 bytes gives 4 characters: 3 bytes give 4, 4 give 8 and 0 give 0.
       strlen needs a terminated string even for the empty input, so text may not be NULL there. */
    expect("base64", "text length", text_length == (l + 2) / 3 * 4 && strlen(text) == text_length);
    for (i = 0; i < text_length; ++i)
      alphabet &= (text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z') ||
                  (text[i] >= '0' && text[i] <= '9') || text[i] == '+' || text[i] == '/' || text[i] == '=';
    expect("base64", "alphabet", alphabet);
    if (ok("base64", "decode", zel_base64_decode(text, text_length, &bytes, &bytes_length)))
      expect("base64", "round trip", bytes_length == l && memcmp(bytes, message, l) == 0);
    zel_free(bytes);
    zel_free(text);
  }
  {
    unsigned char* bytes = NULL;
    size_t length = 0;
    /* && evaluates the call first, so bytes is looked at after the refusal. It must still be NULL,
       which also lets the next check reuse it without a free. */
    expect("base64", "text of 3 characters refused",
           zel_base64_decode("QUJ", 3, &bytes, &length) == RESULT_NOT_BLOCK_ALIGNED && bytes == NULL);
    expect("base64", "character outside the alphabet refused",
           zel_base64_decode("QU*D", 4, &bytes, &length) == RESULT_CRYPTO_EXCEPTION && bytes == NULL);
  }
  report("base64", before, "round trips of 0 to 64 bytes");
}

/* ---- RSA ---- */

/* Encrypts under `from` and decrypts under `to` in `scheme`, with and without the filler count. */
static void rsa_round_trip(zel_rsa* from, zel_rsa* to, int scheme, size_t length) {
  unsigned char* cipher = NULL;
  unsigned char* plain = NULL;
  size_t cipher_length = 0, filler = 0, plain_length = 0;
  if (!ok("rsa", "encrypt", zel_rsa_encrypt(from, scheme, message, length, &cipher, &cipher_length, &filler))) return;
  if (ok("rsa", "decrypt", zel_rsa_decrypt(to, scheme, cipher, cipher_length, filler, &plain, &plain_length)))
    expect("rsa", "round trip", plain_length == length && memcmp(plain, message, length) == 0);
  zel_free(plain);
  /* Cleared so that a failed decrypt_exact leaves NULL, not the buffer just released, for the
     second zel_free. */
  plain = NULL;
  if (ok("rsa", "decrypt_exact", zel_rsa_decrypt_exact(to, scheme, cipher, cipher_length, &plain, &plain_length)))
    expect("rsa", "exact round trip", plain_length == length && memcmp(plain, message, length) == 0);
  zel_free(plain);
  zel_free(cipher);
}

/* Works from one generated key: exported as decimal text, then imported once with d and once
   without, and the three keys are paired for the round trips. These steps are nested in the
   success of the ones before, while the cleanup at the end runs in any case, on pointers that may
   still be NULL. */
static void check_rsa(void) {
  static const int schemes[] = {ZEL_RSA_OAEP, ZEL_RSA_PKCS1V15};
  const int before = failures;
  zel_rsa* key = NULL;
  zel_rsa* copy = NULL;
  zel_rsa* public_key = NULL;
  char* n = NULL;
  char* e = NULL;
  char* d = NULL;
  size_t s;
  char detail[64] = "";

  if (ok("rsa", "generate", zel_rsa_generate(768, &key)) && ok("rsa", "export", zel_rsa_export(key, &n, &e, &d))) {
    expect("rsa", "e = 17", strcmp(e, "17") == 0);
    /* A modulus of 768 bits with its top bit set has 231 or 232 decimal digits, so 200 is a loose
       lower bound. strspn equals strlen only when the text holds nothing but digits. */
    expect("rsa", "decimal n", strspn(n, "0123456789") == strlen(n) && strlen(n) >= 200);
    if (ok("rsa", "import", zel_rsa_import(n, e, d, &copy)) &&
        ok("rsa", "import public", zel_rsa_import(n, e, NULL, &public_key))) {
      for (s = 0; s < sizeof schemes / sizeof schemes[0]; ++s) {
        /* More than one chunk: the modulus holds under 96 bytes per block. */
        rsa_round_trip(key, key, schemes[s], sizeof message);
        /* The imported copy has to decrypt what the original key encrypted, which shows that d
           survived the way through text. */
        rsa_round_trip(key, copy, schemes[s], 1);
        /* Encrypting needs n and e only, so the key imported without d can be the sender. */
        rsa_round_trip(public_key, key, schemes[s], 100);
      }
      {
        /* A public key holds no d: it exports "0" and cannot decrypt. */
        char* public_d = NULL;
        unsigned char* cipher = NULL;
        unsigned char* plain = NULL;
        size_t cipher_length = 0, filler = 0, plain_length = 0;
        if (ok("rsa", "export public", zel_rsa_export(public_key, NULL, NULL, &public_d)))
          expect("rsa", "public d is 0", strcmp(public_d, "0") == 0);
        if (ok("rsa", "encrypt",
               zel_rsa_encrypt(public_key, ZEL_RSA_OAEP, message, 10, &cipher, &cipher_length, &filler)))
          expect("rsa", "public key does not decrypt",
                 zel_rsa_decrypt(public_key, ZEL_RSA_OAEP, cipher, cipher_length, filler, &plain, &plain_length) !=
                         RESULT_OK &&
                     plain == NULL);
        zel_free(cipher);
        zel_free(public_d);
      }
    }
    snprintf(detail, sizeof detail, "768 bits, n of %u digits", (unsigned)strlen(n));
  }
  {
    zel_rsa* refused = NULL;
    expect("rsa", "size below 16 bits refused", zel_rsa_generate(8, &refused) == RESULT_INVALID_SIZE && !refused);
  }
  zel_free(n);
  zel_free(e);
  zel_free(d);
  zel_rsa_free(public_key);
  zel_rsa_free(copy);
  zel_rsa_free(key);
  report("rsa", before, detail);
}

int main(void) {
  const char* version = zel_version();
  const int before = failures;
  /* Has to run before the check_ functions, which read message; until then the static array is all
     zero bytes. */
  fill_message();
  expect("library", "version", version != NULL && version[0] >= '0' && version[0] <= '9');
  expect("library", "result texts",
         strlen(zel_result_text(RESULT_OK)) > 0 && strcmp(zel_result_text(RESULT_OK), zel_result_text(-1)) != 0);
  report("library", before, version);

  /* The checks share message, which they only read, and failures, which only grows, so a failed
     family does not stop the next ones. */
  check_aes();
  check_des();
  check_aes128();
  check_digests();
  check_crc();
  check_base64();
  check_rsa();

  if (failures) {
    printf("%d checks failed\n", failures);
    return 1;
  }
  printf("all families passed\n");
  return 0;
}
