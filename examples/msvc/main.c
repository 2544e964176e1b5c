/* What a program built with Microsoft's toolchain sees of zelencrypt.dll: this file is
 * compiled for the MSVC target (x86_64-pc-windows-msvc) and linked against zelencrypt.lib
 * and kernel32 alone, with no C runtime at all: its own entry point, its own byte
 * comparisons, output through WriteFile. Nothing of MinGW is linked in, so every call below
 * crosses from one toolchain's code into the other's through the C interface only.
 *
 * Buffers come from the DLL's heap and go back with zel_free: this program has no heap. */
#include <stddef.h>

#include <zelencrypt/zelencrypt.h>

/* The three kernel32 functions used, declared here: no Windows SDK is needed. */
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long length,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned code);
#define STD_OUTPUT_HANDLE ((unsigned long)-11)

static void* out;
static int failures;

static size_t text_length(const char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

static void print(const char* text) {
  unsigned long written = 0;
  WriteFile(out, text, (unsigned long)text_length(text), &written, NULL);
}

static void print_hex(const unsigned char* bytes, size_t length) {
  static const char digits[] = "0123456789abcdef";
  char pair[3] = {0, 0, 0};
  size_t i;
  for (i = 0; i < length; ++i) {
    pair[0] = digits[bytes[i] >> 4];
    pair[1] = digits[bytes[i] & 15];
    print(pair);
  }
}

static int same(const void* a, const void* b, size_t length) {
  const unsigned char* x = (const unsigned char*)a;
  const unsigned char* y = (const unsigned char*)b;
  size_t i;
  for (i = 0; i < length; ++i)
    if (x[i] != y[i]) return 0;
  return 1;
}

/* Counts and names a failed check; `code` is the library's result, RESULT_OK for a
 * condition that did not hold. */
static int check(const char* what, int code, int condition) {
  if (code == RESULT_OK && condition) return 1;
  print("FAILED: ");
  print(what);
  print(": ");
  print(zel_result_text(code));
  print("\r\n");
  ++failures;
  return 0;
}

static unsigned char message[200];
static const unsigned char key[16] = {0x6b, 0x65, 0x79, 0x20, 0x6f, 0x66, 0x20, 0x74,
                                      0x68, 0x65, 0x20, 0x4d, 0x53, 0x56, 0x43, 0x21};

static void digests(void) {
  unsigned char md5[16], sha1[20], piece_md5[16], piece_sha1[20];
  zel_md5_ctx* m = NULL;
  zel_sha1_ctx* s = NULL;
  size_t cut;
  int rc;
  check("zel_md5", zel_md5(message, sizeof message, md5), 1);
  check("zel_sha1", zel_sha1(message, sizeof message, sha1), 1);
  if (!check("zel_md5_create", zel_md5_create(&m), 1) || !check("zel_sha1_create", zel_sha1_create(&s), 1)) {
    zel_md5_free(m);
    return;
  }
  /* Every cut into two pieces gives the one-shot digests. */
  for (cut = 0; cut <= sizeof message; ++cut) {
    zel_md5_update(m, message, cut);
    zel_md5_update(m, message + cut, sizeof message - cut);
    zel_sha1_update(s, message, cut);
    zel_sha1_update(s, message + cut, sizeof message - cut);
    rc = zel_md5_final(m, piece_md5);
    if (!check("zel_md5 in two pieces", rc, same(piece_md5, md5, 16))) break;
    rc = zel_sha1_final(s, piece_sha1);
    if (!check("zel_sha1 in two pieces", rc, same(piece_sha1, sha1, 20))) break;
  }
  zel_md5_free(m);
  zel_sha1_free(s);
  check("zel_crc16_update continues zel_crc16", RESULT_OK,
        zel_crc16_update(zel_crc16(message, 77), message + 77, sizeof message - 77) ==
            zel_crc16(message, sizeof message));
  print("digests  md5 ");
  print_hex(md5, 16);
  print(" sha1 ");
  print_hex(sha1, 20);
  print("\r\n");
}

static void ciphers(void) {
  unsigned char* cipher = NULL;
  unsigned char* plain = NULL;
  size_t cipher_length = 0, filler = 0, plain_length = 0;
  int rc;

  rc = zel_aes_encrypt(ZEL_AES_CBC, ZEL_AES_PKCS_PADDING, key, message, 37, &cipher, &cipher_length, &filler);
  if (check("zel_aes_encrypt CBC", rc, cipher_length == 48 && filler == 11)) {
    rc = zel_aes_decrypt(ZEL_AES_CBC, ZEL_AES_PKCS_PADDING, key, cipher, cipher_length, filler, &plain, &plain_length);
    check("zel_aes_decrypt CBC", rc, plain_length == 37 && same(plain, message, 37));
    zel_free(plain);
    plain = NULL;
    rc = zel_aes_decrypt_exact(ZEL_AES_CBC, ZEL_AES_PKCS_PADDING, key, cipher, cipher_length, &plain, &plain_length);
    check("zel_aes_decrypt_exact CBC", rc, plain_length == 37 && same(plain, message, 37));
    zel_free(plain);
    plain = NULL;
  }
  zel_free(cipher);
  cipher = NULL;

  rc = zel_aes128_encrypt(key, message, 32, &cipher, &cipher_length);
  if (check("zel_aes128_encrypt", rc, cipher_length == 32)) {
    rc = zel_aes128_decrypt(key, cipher, cipher_length, &plain, &plain_length);
    check("zel_aes128_decrypt", rc, plain_length == 32 && same(plain, message, 32));
    zel_free(plain);
    plain = NULL;
  }
  zel_free(cipher);
  cipher = NULL;

  /* The deployment's default triple DES key. */
  rc = zel_des_encrypt(ZEL_DES3, NULL, message, 21, &cipher, &cipher_length, &filler);
  if (check("zel_des_encrypt", rc, cipher_length == 24 && filler == 3)) {
    rc = zel_des_decrypt(ZEL_DES3, NULL, cipher, cipher_length, filler, &plain, &plain_length);
    check("zel_des_decrypt", rc, plain_length == 21 && same(plain, message, 21));
    zel_free(plain);
  }
  zel_free(cipher);
  print("ciphers  AES-CBC, AES-128 and triple DES round trips\r\n");
}

static void base64(void) {
  char* text = NULL;
  unsigned char* bytes = NULL;
  size_t length = 0, bytes_length = 0;
  int rc = zel_base64_encode(message, 10, &text, &length);
  if (check("zel_base64_encode", rc, length == 16 && text[14] == '=' && text[15] == '=' && text[16] == '\0')) {
    rc = zel_base64_decode(text, length, &bytes, &bytes_length);
    check("zel_base64_decode", rc, bytes_length == 10 && same(bytes, message, 10));
    print("base64   ");
    print(text);
    print("\r\n");
  }
  zel_free(bytes);
  zel_free(text);
}

static void rsa(void) {
  zel_rsa* key_pair = NULL;
  zel_rsa* public_key = NULL;
  char* n = NULL;
  char* e = NULL;
  unsigned char* cipher = NULL;
  unsigned char* plain = NULL;
  size_t cipher_length = 0, filler = 0, plain_length = 0;
  int rc;
  if (!check("zel_rsa_generate", zel_rsa_generate(512, &key_pair), 1)) return;
  /* The public half travels as decimal texts, as it would to another program. */
  if (check("zel_rsa_export", zel_rsa_export(key_pair, &n, &e, NULL), 1) &&
      check("zel_rsa_import", zel_rsa_import(n, e, NULL, &public_key), 1)) {
    rc = zel_rsa_encrypt(public_key, ZEL_RSA_OAEP, message, sizeof message, &cipher, &cipher_length, &filler);
    if (check("zel_rsa_encrypt", rc, cipher_length > sizeof message)) {
      rc = zel_rsa_decrypt(key_pair, ZEL_RSA_OAEP, cipher, cipher_length, filler, &plain, &plain_length);
      check("zel_rsa_decrypt", rc, plain_length == sizeof message && same(plain, message, sizeof message));
      zel_free(plain);
      plain = NULL;
      rc = zel_rsa_decrypt_exact(key_pair, ZEL_RSA_OAEP, cipher, cipher_length, &plain, &plain_length);
      check("zel_rsa_decrypt_exact", rc, plain_length == sizeof message && same(plain, message, sizeof message));
      zel_free(plain);
    }
    zel_free(cipher);
    print("rsa      512 bits, e = ");
    print(e);
    print(", OAEP through an imported public key\r\n");
  }
  zel_free(n);
  zel_free(e);
  zel_rsa_free(public_key);
  zel_rsa_free(key_pair);
}

/* The entry point (lld-link /entry:consumer_start): no C runtime runs before it. */
void consumer_start(void) {
  size_t i;
  out = GetStdHandle(STD_OUTPUT_HANDLE);
  for (i = 0; i < sizeof message; ++i) message[i] = (unsigned char)(i * 13 + 1);

  print("library  ZelEncrypt ");
  print(zel_version());
  print("\r\n");
  {
    const char* success = zel_result_text(RESULT_OK);
    const char* refusal = zel_result_text(RESULT_INVALID_PARAM);
    check("zel_result_text", RESULT_OK,
          text_length(refusal) > 0 &&
              (text_length(success) != text_length(refusal) || !same(success, refusal, text_length(refusal))));
  }
  digests();
  ciphers();
  base64();
  rsa();
  print(failures ? "FAILED\r\n" : "all checks passed\r\n");
  ExitProcess(failures ? 1u : 0u);
}
