// The refusals of the C interface: every function's documented code for a null pointer in
// each position, an empty or oversized length, and a mode, padding, variant or scheme
// outside its values; and after every refusal, the classes' own included, nothing written
// through an out-parameter.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "capi/CApiSupport.h"

namespace zeltest {
namespace {

// ---- The ciphers -----------------------------------------------------------------------

// The arguments of one cipher call; the defaults are a call each function accepts.
struct Call {
  // The order of these fields matters: the tests fill Call by position, from data to fillerCount,
  // so a field added or moved here shifts every such initializer.
  const void* data;
  std::size_t length = 16;
  std::size_t filler = 0;  // decrypting functions
  int selector;            // the mode, variant or scheme
  int padding = ZEL_AES_PKCS_PADDING;
  zel_rsa* key = nullptr;
  unsigned char** output;
  std::size_t* outputLength;
  std::size_t* fillerCount;  // encrypting functions
};

// The forms of the cipher functions, for the cases that apply to some of them only.
enum Shape : unsigned {
  // Each form is a bit of its own, so a function can combine several: kEncrypt | kPadded is 9.
  // ApplicableRefusals ANDs this mask with the one of a refusal, which works only while the values
  // stay distinct powers of two.
  kEncrypt = 1,     // data in, output, output length and filler count out
  kDecrypt = 2,     // data and filler count in
  kExact = 4,       // data in, no filler count
  kPadded = 8,      // takes a padding value (AES)
  kKeyObject = 16,  // takes a zel_rsa (RSA)
};

// One row per cipher function. The adapter in `call` gives functions of different signatures one
// common form, so that a single test body can drive them all.
struct Function {
  const char* name;
  unsigned shape;
  // Being accepted, it leaves the change made by a refusal as the one reason for the call to fail.
  int selector;                   // a value the function takes
  std::vector<int> badSelectors;  // values it refuses
  int (*call)(const Call&);
};

// Generated on first use and kept until the program ends; callers borrow the pointer and must not
// free it. A 512-bit modulus makes ciphertext blocks of 64 bytes, which the RSA rows with lengths
// 63, 64 and 65 depend on.
zel_rsa* SharedCKey() {
  static const CKey key = Generated(512);
  return key.get();
}

// Adapters pass on just the fields their function takes. The shape must agree with that: a kPadded
// row that ignored c.padding would be given padding refusals it could not report.
const Function kFunctions[] = {
    {"AesEncrypt",
     kEncrypt | kPadded,
     ZEL_AES_ECB,
     {-1, 4, INT_MIN, INT_MAX},
     [](const Call& c) {
       // The null third argument is no fault: BadPaddingBlock makes the same kind of call and
       // expects RESULT_OK.
       return zel_aes_encrypt(c.selector, c.padding, nullptr, c.data, c.length, c.output, c.outputLength,
                              c.fillerCount);
     }},
    {"AesDecrypt",
     kDecrypt | kPadded,
     ZEL_AES_CBC,
     {-1, 4, INT_MIN},
     [](const Call& c) {
       // The filler count goes in by value here, so c.fillerCount is not passed and the slot
       // behind it cannot change.
       return zel_aes_decrypt(c.selector, c.padding, nullptr, c.data, c.length, c.filler, c.output, c.outputLength);
     }},
    // The stream modes have no exact form.
    {"AesDecryptExact",
     kExact | kPadded,
     ZEL_AES_ECB,
     {-1, ZEL_AES_CFB, ZEL_AES_OFB, 4},
     [](const Call& c) {
       return zel_aes_decrypt_exact(c.selector, c.padding, nullptr, c.data, c.length, c.output, c.outputLength);
     }},
    {"DesEncrypt",
     kEncrypt,
     ZEL_DES3,
     {0, 4, -1, INT_MAX},
     [](const Call& c) {
       // No padding argument exists for DES. Without kPadded in its shape, no refusal that changes
       // c.padding reaches this function.
       return zel_des_encrypt(c.selector, nullptr, c.data, c.length, c.output, c.outputLength, c.fillerCount);
     }},
    {"DesDecrypt",
     kDecrypt,
     ZEL_DES,
     {0, 4, -1},
     [](const Call& c) {
       return zel_des_decrypt(c.selector, nullptr, c.data, c.length, c.filler, c.output, c.outputLength);
     }},
    {"RsaEncrypt",
     kEncrypt | kKeyObject,
     ZEL_RSA_OAEP,
     {-1, 2, INT_MIN},
     [](const Call& c) {
       // The key object stands first here, and c.selector is the scheme.
       return zel_rsa_encrypt(c.key, c.selector, c.data, c.length, c.output, c.outputLength, c.fillerCount);
     }},
    {"RsaDecrypt",
     kDecrypt | kKeyObject,
     ZEL_RSA_PKCS1V15,
     {-1, 2},
     [](const Call& c) {
       return zel_rsa_decrypt(c.key, c.selector, c.data, c.length, c.filler, c.output, c.outputLength);
     }},
    {"RsaDecryptExact",
     kExact | kKeyObject,
     ZEL_RSA_OAEP,
     {-1, 2},
     [](const Call& c) {
       return zel_rsa_decrypt_exact(c.key, c.selector, c.data, c.length, c.output, c.outputLength);
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Function. Without it, a failing case would be described by the raw bytes of the struct instead
// of the name.
void PrintTo(const Function& f, std::ostream* os) { *os << f.name; }

// A single departure from an accepted call, with the code it must bring. Rows that break two
// things at once state which check comes first.
struct Refusal {
  const char* name;
  // Sharing one bit with the function's shape is enough. Zero needs its own test in
  // ApplicableRefusals, since 0 ANDed with any shape gives 0 and would match nothing.
  unsigned appliesTo;  // the shapes it is made for; 0: every cipher function
  void (*change)(Call&);
  int expected;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// Parameters first, then sizes: the frame's order.
const Refusal kRefusals[] = {
    {"NullData", 0, [](Call& c) { c.data = nullptr; }, RESULT_INVALID_PARAM},
    {"NullOutput", 0, [](Call& c) { c.output = nullptr; }, RESULT_INVALID_PARAM},
    {"NullOutputLength", 0, [](Call& c) { c.outputLength = nullptr; }, RESULT_INVALID_PARAM},
    {"NullFillerCount", kEncrypt, [](Call& c) { c.fillerCount = nullptr; }, RESULT_INVALID_PARAM},
    {"NullKeyObject", kKeyObject, [](Call& c) { c.key = nullptr; }, RESULT_INVALID_PARAM},
    {"ZeroLength", 0, [](Call& c) { c.length = 0; }, RESULT_INVALID_PARAM},
    {"ZeroLengthNullData", 0,
     [](Call& c) {
       // Both faults have the same code, so this row shows that the pair is refused but not which
       // of the two was found first.
       c.length = 0;
       c.data = nullptr;
     },
     RESULT_INVALID_PARAM},
    // The class would read these as the default padding; the C interface names five.
    {"PaddingBelowRange", kPadded, [](Call& c) { c.padding = -1; }, RESULT_INVALID_PARAM},
    {"PaddingAboveRange", kPadded, [](Call& c) { c.padding = ZEL_AES_DEFAULT_PADDING + 1; }, RESULT_INVALID_PARAM},
    {"PaddingFarOutside", kPadded, [](Call& c) { c.padding = INT_MAX; }, RESULT_INVALID_PARAM},
    {"LengthOfFourGiB", 0, [](Call& c) { c.length = kFourGiB; }, RESULT_INVALID_SIZE},
    {"LengthOfFourGiBAndMore", 0, [](Call& c) { c.length = kFourGiB + 16; }, RESULT_INVALID_SIZE},
    {"LargestLength", 0, [](Call& c) { c.length = kSizeMax; }, RESULT_INVALID_SIZE},
    {"FillerCountOfFourGiB", kDecrypt, [](Call& c) { c.filler = kFourGiB; }, RESULT_INVALID_SIZE},
    {"LargestFillerCount", kDecrypt, [](Call& c) { c.filler = kSizeMax; }, RESULT_INVALID_SIZE},
    {"NullDataBeforeSize", 0,
     [](Call& c) {
       // The length alone would give RESULT_INVALID_SIZE, as in LengthOfFourGiB; expecting
       // RESULT_INVALID_PARAM therefore fixes that the pointer is checked first.
       c.data = nullptr;
       c.length = kFourGiB;
     },
     RESULT_INVALID_PARAM},
    {"NullOutputBeforeSize", 0,
     [](Call& c) {
       c.output = nullptr;
       c.length = kSizeMax;
     },
     RESULT_INVALID_PARAM},
    {"PaddingBeforeSize", kPadded,
     [](Call& c) {
       // 9 lies above ZEL_AES_DEFAULT_PADDING, the last value accepted as a padding, so the
       // padding must win over the oversized length.
       c.padding = 9;
       c.length = kFourGiB;
     },
     RESULT_INVALID_PARAM},
};

// Each function with the refusals made for its shape.
std::vector<std::tuple<Function, Refusal>> ApplicableRefusals() {
  // Ten refusals have mask 0 and go to every function. DesDecrypt adds the two for kDecrypt and
  // gets 12; AesEncrypt adds one for kEncrypt and four for kPadded and gets 15.
  std::vector<std::tuple<Function, Refusal>> pairs;
  for (const Function& f : kFunctions)
    for (const Refusal& r : kRefusals)
      if (r.appliesTo == 0 || (r.appliesTo & f.shape) != 0) pairs.emplace_back(f, r);
  return pairs;
}

// Holds no state; it ties the parameter type to the TEST_P below.
class CipherRefusals : public ::testing::TestWithParam<std::tuple<Function, Refusal>> {};

// The 32 bytes behind `data` are all there is: a function that read as far as an oversized
// length says would be caught by AddressSanitizer.
TEST_P(CipherRefusals, DocumentedCodeAndNothingWritten) {
  const auto& [function, refusal] = GetParam();
  const Bytes data = Pattern(32);
  COut slots;
  // Every pointer is valid and every field filled, also those the function does not take, so that
  // the refusal applied next is the only fault in the call.
  Call call{data.data(),   16,           0, function.selector, ZEL_AES_PKCS_PADDING, SharedCKey(), &slots.output,
            &slots.length, &slots.filler};
  refusal.change(call);
  EXPECT_EQ(refusal.expected, function.call(call));
  // Where the refusal nulled one of the pointers, its own slot could not have been written anyway;
  // the check then counts for the remaining slots.
  EXPECT_TRUE(slots.Untouched());
}

// The name joins both rows, as in AesEncrypt_NullData. GoogleTest demands unique names made of
// letters, digits and underscores, so row names must be unique within their table and free of
// spaces and hyphens.
INSTANTIATE_TEST_SUITE_P(CApi, CipherRefusals, ::testing::ValuesIn(ApplicableRefusals()), [](const auto& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
});

// Every value outside a function's modes, variants or schemes, also before a size refusal.
TEST(CipherSelectorRefusals, EveryUnknownValueIsAParameterError) {
  const Bytes data = Pattern(32);
  for (const Function& function : kFunctions) {
    for (int bad : function.badSelectors) {
      // The second length would be refused by itself with RESULT_INVALID_SIZE, so it shows that
      // the selector is checked before the size. With 25 bad values in the table this makes 50
      // calls.
      for (std::size_t length : {std::size_t{16}, kFourGiB}) {
        SCOPED_TRACE(std::string(function.name) + " " + std::to_string(bad) + " " + std::to_string(length));
        // Fresh slots for each call keep a write by one of them from failing the checks of the
        // next.
        COut slots;
        Call call{data.data(),   length,       0, bad, ZEL_AES_PKCS_PADDING, SharedCKey(), &slots.output,
                  &slots.length, &slots.filler};
        EXPECT_EQ(RESULT_INVALID_PARAM, function.call(call));
        EXPECT_TRUE(slots.Untouched());
      }
    }
  }
}

// Exact decryption needs a padding that records the plaintext's length.
TEST(AesExactRefusals, PaddingsThatRecordNothing) {
  const Bytes data = Pattern(32);
  for (int padding : {ZEL_AES_NO_PADDING, ZEL_AES_ZEROS_PADDING}) {
    // CFB and OFB are left out because exact decryption already refuses them as modes with the
    // same code, which would hide whether the padding was checked. The length of 32 is two whole
    // blocks, so alignment is no reason to refuse either.
    for (int mode : {ZEL_AES_ECB, ZEL_AES_CBC}) {
      SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(padding));
      COut slots;
      EXPECT_EQ(RESULT_INVALID_PARAM,
                zel_aes_decrypt_exact(mode, padding, nullptr, data.data(), 32, &slots.output, &slots.length));
      EXPECT_TRUE(slots.Untouched());
    }
  }
}

// ---- Refusals of the classes, passed on with the out-parameters untouched ----------------
//
// The classes write the lengths, or a null output pointer, on some of these; a C caller's
// out-parameters keep what they held on every refusal.

struct ClassRefusal {
  // Unlike Refusal, a row here makes its whole call itself, since these faults lie in combinations
  // of mode, padding, length and key that no single change to a common Call expresses.
  const char* name;
  int expected;
  // Must pass the members of the given slots as out-parameters, because the test inspects those
  // afterwards. Anything else the row needs, such as a ciphertext, goes into slots of its own.
  std::function<int(COut&)> call;
};

void PrintTo(const ClassRefusal& r, std::ostream* os) { *os << r.name; }

// A block whose last byte is 0 once decrypted: no valid PKCS #7 padding.
Bytes BadPaddingBlock(int mode) {
  // Sixteen zero bytes are exactly one block, so they can be encrypted without padding and come
  // back unchanged. PKCS #7 allows a last byte from 1 to 16 in such a block. The caller must
  // decrypt in the same mode and with the same null argument, or the last byte would be something
  // else.
  const Bytes plain(16, 0);
  COut out;
  EXPECT_EQ(RESULT_OK, zel_aes_encrypt(mode, ZEL_AES_NO_PADDING, nullptr, plain.data(), 16, &out.output, &out.length,
                                       &out.filler));
  // Take copies the bytes before the destructor of `out` frees the buffer, so the result does not
  // depend on it.
  return out.Take();
}

// Built once from the modulus and public exponent of SharedCKey. A null third text is accepted by
// the import and leaves the private exponent out; a null first or second text is refused, as
// ImportRefusesNullTexts checks.
zel_rsa* PublicOnlyKey() {
  static const CKey key = [] {
    const ExportedKey texts = Export(SharedCKey());
    zel_rsa* made = nullptr;
    EXPECT_EQ(RESULT_OK, zel_rsa_import(texts.n.c_str(), texts.e.c_str(), nullptr, &made));
    return CKey(made);
  }();
  return key.get();
}

// 16 bits is just above the largest small size that generation refuses, 15. Its modulus has 2
// bytes, while PKCS #1 v1.5 encryption padding alone takes 11, so no byte of a message fits.
zel_rsa* SixteenBitKey() {
  static const CKey key = Generated(16);
  return key.get();
}

// There are 64 bytes behind this pointer. A row may state a longer length only where the refusal
// has to come from the length, before anything is read.
const Bytes& Data() {
  static const Bytes data = Pattern(64);
  return data;
}

// These calls get past the null, range and 4 GiB checks covered above; what refuses them is the
// operation itself. Each row has one fault, so that its code has one cause.
const ClassRefusal kClassRefusals[] = {
    {"AesStreamModeRefusesPkcs", RESULT_CRYPTO_EXCEPTION,
     [](COut& s) {
       // 20 bytes are no multiple of 16, yet the expected code is not the alignment one: the mode
       // and padding do not go together, whatever the length.
       return zel_aes_encrypt(ZEL_AES_CFB, ZEL_AES_PKCS_PADDING, nullptr, Data().data(), 20, &s.output, &s.length,
                              &s.filler);
     }},
    {"AesOfbRefusesOneAndZeros", RESULT_CRYPTO_EXCEPTION,
     [](COut& s) {
       return zel_aes_encrypt(ZEL_AES_OFB, ZEL_AES_ONE_AND_ZEROS_PADDING, nullptr, Data().data(), 20, &s.output,
                              &s.length, &s.filler);
     }},
    {"AesUnalignedWithoutPadding", RESULT_NOT_BLOCK_ALIGNED,
     [](COut& s) {
       // 17 is one block and one byte, and without padding nothing fills the second block.
       return zel_aes_encrypt(ZEL_AES_ECB, ZEL_AES_NO_PADDING, nullptr, Data().data(), 17, &s.output, &s.length,
                              &s.filler);
     }},
    // The padded length outgrows 32 bits: the class refuses it before reading.
    {"AesPaddedLengthOverflows", RESULT_INVALID_SIZE,
     [](COut& s) {
       // The length is a multiple of 16, so PKCS padding adds a whole block: 0xFFFFFFF0 + 16 =
       // 2^32, one more than 32 bits hold. The length itself is still below 4 GiB and passes the
       // interface's own limit.
       return zel_aes_encrypt(ZEL_AES_CBC, ZEL_AES_PKCS_PADDING, nullptr, Data().data(), 0xFFFFFFF0u, &s.output,
                              &s.length, &s.filler);
     }},
    {"AesLargestLengthLeavesNoRoomForTheZeroByte", RESULT_INVALID_SIZE,
     [](COut& s) {
       // OFB without padding gives as many bytes as it takes, 2^32 - 1, and the zero byte behind
       // them makes 2^32.
       return zel_aes_encrypt(ZEL_AES_OFB, ZEL_AES_NO_PADDING, nullptr, Data().data(), 0xFFFFFFFFu, &s.output,
                              &s.length, &s.filler);
     }},
    {"AesFillerAboveLength", RESULT_NOT_BLOCK_ALIGNED,
     [](COut& s) {
       // A filler count of 17 would leave 16 - 17 bytes of plaintext. This refusal shares its code
       // with the misaligned lengths.
       return zel_aes_decrypt(ZEL_AES_CFB, ZEL_AES_NO_PADDING, nullptr, Data().data(), 16, 17, &s.output, &s.length);
     }},
    {"AesInvalidPadding", RESULT_CRYPTO_EXCEPTION,
     [](COut& s) {
       // Encrypted in the mode used for decrypting below, since a block made in ECB need not end
       // in 0 when read as CBC.
       const Bytes block = BadPaddingBlock(ZEL_AES_CBC);
       return zel_aes_decrypt(ZEL_AES_CBC, ZEL_AES_PKCS_PADDING, nullptr, block.data(), 16, 0, &s.output, &s.length);
     }},
    {"AesExactInvalidPadding", RESULT_CRYPTO_EXCEPTION,
     [](COut& s) {
       const Bytes block = BadPaddingBlock(ZEL_AES_ECB);
       return zel_aes_decrypt_exact(ZEL_AES_ECB, ZEL_AES_DEFAULT_PADDING, nullptr, block.data(), 16, &s.output,
                                    &s.length);
     }},
    {"AesExactUnaligned", RESULT_NOT_BLOCK_ALIGNED,
     [](COut& s) {
       // Mode and padding are both fit for exact decryption, so the 4 bytes after the first block
       // are the only fault.
       return zel_aes_decrypt_exact(ZEL_AES_CBC, ZEL_AES_PKCS_PADDING, nullptr, Data().data(), 20, &s.output,
                                    &s.length);
     }},
    {"DesLengthOverflows", RESULT_INVALID_SIZE,
     [](COut& s) {
       // DES works in blocks of 8: 0xFFFFFFF8 is a multiple of 8, so 0xFFFFFFF9 rounds up to 2^32
       // and no longer fits in 32 bits.
       return zel_des_encrypt(ZEL_DES2, nullptr, Data().data(), 0xFFFFFFF9u, &s.output, &s.length, &s.filler);
     }},
    {"DesFillerAboveRoundedLength", RESULT_NOT_BLOCK_ALIGNED,
     [](COut& s) { return zel_des_decrypt(ZEL_DES, nullptr, Data().data(), 8, 9, &s.output, &s.length); }},
    {"RsaModulusTooShort", RESULT_INVALID_SIZE,
     [](COut& s) {
       return zel_rsa_encrypt(SixteenBitKey(), ZEL_RSA_PKCS1V15, Data().data(), 4, &s.output, &s.length, &s.filler);
     }},
    {"RsaCiphertextOutgrows32Bits", RESULT_INVALID_SIZE,
     [](COut& s) {
       // Each piece of plaintext is shorter than the 64-byte block it becomes, so the ciphertext
       // of 2^32 - 1 bytes is longer than that and cannot be counted in 32 bits.
       return zel_rsa_encrypt(SharedCKey(), ZEL_RSA_OAEP, Data().data(), 0xFFFFFFFFu, &s.output, &s.length, &s.filler);
     }},
    {"RsaFillerAboveCapacity", RESULT_NOT_BLOCK_ALIGNED,
     [](COut& s) { return zel_rsa_decrypt(SharedCKey(), ZEL_RSA_OAEP, Data().data(), 64, 23, &s.output, &s.length); }},
    // The class sets its output pointer to null on these.
    {"RsaCiphertextOfNoWholeBlock", RESULT_CRYPTO_EXCEPTION,
     [](COut& s) { return zel_rsa_decrypt(SharedCKey(), ZEL_RSA_OAEP, Data().data(), 63, 0, &s.output, &s.length); }},
    {"RsaExactCiphertextOfNoWholeBlock", RESULT_CRYPTO_EXCEPTION,
     [](COut& s) {
       // One byte more than a block of the 512-bit key; the row above takes one byte less.
       return zel_rsa_decrypt_exact(SharedCKey(), ZEL_RSA_PKCS1V15, Data().data(), 65, &s.output, &s.length);
     }},
    {"RsaPublicKeyDecrypts", RESULT_CRYPTO_EXCEPTION,
     [](COut& s) {
       // The preparing encryption writes to `sealed` and not to `s`, which has to reach the
       // refused call still primed.
       COut sealed;
       EXPECT_EQ(RESULT_OK, zel_rsa_encrypt(PublicOnlyKey(), ZEL_RSA_OAEP, Data().data(), 10, &sealed.output,
                                            &sealed.length, &sealed.filler));
       const Bytes block = sealed.Take();
       // The block is a genuine ciphertext of full size, so neither its length nor its padding can
       // be the cause: what the key lacks is the private exponent.
       return zel_rsa_decrypt_exact(PublicOnlyKey(), ZEL_RSA_OAEP, block.data(), block.size(), &s.output, &s.length);
     }},
};

class ClassRefusals : public ::testing::TestWithParam<ClassRefusal> {};

TEST_P(ClassRefusals, PassedOnWithNothingWritten) {
  COut slots;
  // The row gets the slots by reference and the call has finished before they are inspected, so a
  // null pointer stored by the class would show below.
  EXPECT_EQ(GetParam().expected, GetParam().call(slots));
  EXPECT_TRUE(slots.Untouched());
}

INSTANTIATE_TEST_SUITE_P(CApi, ClassRefusals, ::testing::ValuesIn(kClassRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The AES-128 engine ------------------------------------------------------------------

struct Aes128Refusal {
  const char* name;
  // Each flag replaces one pointer by null when the call is made; several could be set together.
  bool nullData, nullOutput, nullLength;
  std::size_t length;
  int expected;
};

void PrintTo(const Aes128Refusal& r, std::ostream* os) { *os << r.name; }

// Both directions must give the same code for a row. In OutputOfFourGiB, 0xFFFFFFF1 rounded up to
// a multiple of 16 is 2^32. NullOutputWithEmptyInput shows that having nothing to process does not
// excuse a missing output pointer.
const Aes128Refusal kAes128Refusals[] = {
    {"NullData", true, false, false, 16, RESULT_INVALID_PARAM},
    {"NullOutput", false, true, false, 16, RESULT_INVALID_PARAM},
    {"NullOutputLength", false, false, true, 16, RESULT_INVALID_PARAM},
    {"NullOutputWithEmptyInput", false, true, false, 0, RESULT_INVALID_PARAM},
    {"NullDataBeforeSize", true, false, false, kFourGiB, RESULT_INVALID_PARAM},
    // The output would be 4 GiB: no room for its zero byte in 32 bits.
    {"OutputOfFourGiB", false, false, false, 0xFFFFFFF1u, RESULT_INVALID_SIZE},
    {"LengthOfFourGiB", false, false, false, kFourGiB, RESULT_INVALID_SIZE},
    {"LargestLength", false, false, false, kSizeMax, RESULT_INVALID_SIZE},
};

class Aes128Refusals : public ::testing::TestWithParam<Aes128Refusal> {};

TEST_P(Aes128Refusals, DocumentedCodeAndNothingWritten) {
  const Aes128Refusal& r = GetParam();
  const Bytes data = Pattern(32);
  // Taking both addresses in one list works because the two functions have the same signature; a
  // change to one of them alone stops this from compiling.
  for (auto* function : {&zel_aes128_encrypt, &zel_aes128_decrypt}) {
    COut slots;
    EXPECT_EQ(r.expected, function(nullptr, r.nullData ? nullptr : data.data(), r.length,
                                   r.nullOutput ? nullptr : &slots.output, r.nullLength ? nullptr : &slots.length));
    EXPECT_TRUE(slots.Untouched());
  }
}

INSTANTIATE_TEST_SUITE_P(CApi, Aes128Refusals, ::testing::ValuesIn(kAes128Refusals),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Digests ---------------------------------------------------------------------------

// A digest buffer a refused call must leave alone.
struct DigestSlot {
  // 20 bytes hold a SHA-1 digest. MD5 fills 16 of them, and the last 4 then also reveal a write
  // past its end.
  unsigned char bytes[20];
  DigestSlot() { std::memset(bytes, 0xA5, sizeof bytes); }
  bool Untouched() const {
    for (unsigned char b : bytes)
      if (b != 0xA5) return false;
    return true;
  }
};

TEST(DigestRefusals, OneShotNullDigestOrNullDataWithALength) {
  const Bytes data = Pattern(8);
  EXPECT_EQ(RESULT_INVALID_PARAM, zel_md5(data.data(), 8, nullptr));
  EXPECT_EQ(RESULT_INVALID_PARAM, zel_sha1(data.data(), 8, nullptr));
  // A length of 0 makes null data acceptable but not a null digest.
  EXPECT_EQ(RESULT_INVALID_PARAM, zel_md5(nullptr, 0, nullptr));
  // Starts at 1, the smallest length for which null data is an error. The huge ones must bring the
  // same parameter code, not a size code.
  for (std::size_t length : {std::size_t{1}, kFourGiB, kSizeMax}) {
    SCOPED_TRACE(length);
    DigestSlot md5, sha1;
    EXPECT_EQ(RESULT_INVALID_PARAM, zel_md5(nullptr, length, md5.bytes));
    EXPECT_EQ(RESULT_INVALID_PARAM, zel_sha1(nullptr, length, sha1.bytes));
    EXPECT_TRUE(md5.Untouched());
    EXPECT_TRUE(sha1.Untouched());
  }
}

// The same refusals for both kinds of context; a refused update or final leaves the
// message as it was, so the next final still gives the digest of what was accepted.
template <typename Context>
struct ContextApi {
  // Lets one function check both digests: the context types differ, but the calls have the same
  // form. The members are filled by position.
  const char* name;
  int (*create)(Context**);
  int (*update)(Context*, const void*, std::size_t);
  int (*finish)(Context*, unsigned char*);
  void (*release)(Context*);
  // Gives the reference digest that the streamed one is compared with.
  int (*oneShot)(const void*, std::size_t, unsigned char*);
  // Digest length in bytes, at most the 20 that CheckContextRefusals reserves.
  std::size_t size;
};

template <typename Context>
void CheckContextRefusals(const ContextApi<Context>& api) {
  SCOPED_TRACE(api.name);
  char mark = 's';
  // An address no allocation can return while `mark` lives. It is compared and never dereferenced,
  // so the cast to a context pointer does no harm.
  Context* const sentinel = reinterpret_cast<Context*>(&mark);
  Context* ctx = sentinel;
  EXPECT_EQ(RESULT_INVALID_PARAM, api.create(nullptr));

  // An assertion rather than an expectation, because everything below works on this context.
  ASSERT_EQ(RESULT_OK, api.create(&ctx));
  ASSERT_NE(sentinel, ctx);
  const Bytes data = Pattern(100);
  // These 40 bytes are the whole accepted message. The refused updates that follow must add
  // nothing to it, and the accepted one with a null pointer and length 0 adds nothing either.
  EXPECT_EQ(RESULT_OK, api.update(ctx, data.data(), 40));
  EXPECT_EQ(RESULT_INVALID_PARAM, api.update(nullptr, data.data(), 10));
  EXPECT_EQ(RESULT_INVALID_PARAM, api.update(ctx, nullptr, 10));
  EXPECT_EQ(RESULT_INVALID_PARAM, api.update(ctx, nullptr, kSizeMax));
  EXPECT_EQ(RESULT_OK, api.update(ctx, nullptr, 0));
  DigestSlot refused;
  EXPECT_EQ(RESULT_INVALID_PARAM, api.finish(nullptr, refused.bytes));
  EXPECT_TRUE(refused.Untouched());
  // Must leave the context open: had it completed the digest before looking at the pointer, the
  // next final would give a different result.
  EXPECT_EQ(RESULT_INVALID_PARAM, api.finish(ctx, nullptr));

  unsigned char streamed[20] = {}, whole[20] = {};
  ASSERT_EQ(RESULT_OK, api.finish(ctx, streamed));
  // Covers the first 40 of the 100 bytes, what the accepted updates passed in. Any byte taken from
  // a refused update would make the two digests differ.
  ASSERT_EQ(RESULT_OK, api.oneShot(data.data(), 40, whole));
  EXPECT_EQ(ToHex(reinterpret_cast<char*>(whole), api.size), ToHex(reinterpret_cast<char*>(streamed), api.size));
  api.release(ctx);
  // Releasing null has to return quietly for both kinds of context.
  api.release(nullptr);
}

TEST(DigestRefusals, ContextsRefuseAndKeepTheirMessage) {
  CheckContextRefusals(
      ContextApi<zel_md5_ctx>{"MD5", &zel_md5_create, &zel_md5_update, &zel_md5_final, &zel_md5_free, &zel_md5, 16});
  CheckContextRefusals(ContextApi<zel_sha1_ctx>{"SHA1", &zel_sha1_create, &zel_sha1_update, &zel_sha1_final,
                                                &zel_sha1_free, &zel_sha1, 20});
}

// The CRC reports no code: a null range is no bytes, whatever its length.
TEST(CrcNullRange, CountsAsNoBytes) {
  for (std::size_t length : {std::size_t{0}, std::size_t{5}, kSizeMax}) {
    // 0 is the CRC of an empty message here, while the update below must hand back the value it
    // was given, 0x1234.
    EXPECT_EQ(0, zel_crc16(nullptr, length));
    EXPECT_EQ(0x1234, zel_crc16_update(0x1234, nullptr, length));
  }
}

// ---- Base64 ----------------------------------------------------------------------------

struct Base64Refusal {
  const char* name;
  // A std::string with an explicit size where needed: the row ZeroByte holds a zero in the middle,
  // at which a plain C string would end.
  std::string text;    // the input, exactly to size
  std::size_t length;  // passed as is (kSizeMax etc. beyond the text)
  bool nullText, nullOutput, nullLength;
  int expected;
};

void PrintTo(const Base64Refusal& r, std::ostream* os) { *os << r.name; }

// QUJD is valid Base64 for ABC, and most rows spoil it or a text built on it in one place. Length
// comes before content: "QUJD\nRA=" has 8 characters and fails on the line break, "QUJD\nRA==" has
// 9 and fails on alignment. The oversized lengths leave remainders of 3 and 1 when divided by 4.
const Base64Refusal kDecodeRefusals[] = {
    {"NullText", "QUJD", 4, true, false, false, RESULT_INVALID_PARAM},
    {"NullOutput", "QUJD", 4, false, true, false, RESULT_INVALID_PARAM},
    {"NullOutputLength", "QUJD", 4, false, false, true, RESULT_INVALID_PARAM},
    {"NullOutputForEmptyText", "", 0, false, true, false, RESULT_INVALID_PARAM},
    {"NoWholeGroup", "QUJ", 3, false, false, false, RESULT_NOT_BLOCK_ALIGNED},
    {"GroupAndAHalf", "QUJDRA", 6, false, false, false, RESULT_NOT_BLOCK_ALIGNED},
    // Refused from the length alone: nothing of the 4 characters there is read.
    {"OversizedAndUnaligned", "QUJD", kSizeMax, false, false, false, RESULT_NOT_BLOCK_ALIGNED},
    {"OversizedByOne", "QUJD", kFourGiB + 1, false, false, false, RESULT_NOT_BLOCK_ALIGNED},
    {"NullTextBeforeAlignment", "QUJ", 3, true, false, false, RESULT_INVALID_PARAM},
    {"OutsideTheAlphabet", "QU!D", 4, false, false, false, RESULT_CRYPTO_EXCEPTION},
    {"LineBreak", "QUJD\nRA=", 8, false, false, false, RESULT_CRYPTO_EXCEPTION},
    {"LineBreakMisaligns", "QUJD\nRA==", 9, false, false, false, RESULT_NOT_BLOCK_ALIGNED},
    {"LineBreakInAGroup", "QU\nD", 4, false, false, false, RESULT_CRYPTO_EXCEPTION},
    {"OnlyPadding", "====", 4, false, false, false, RESULT_CRYPTO_EXCEPTION},
    {"ThreePaddingCharacters", "Q===", 4, false, false, false, RESULT_CRYPTO_EXCEPTION},
    {"PaddingInsideTheLastGroup", "QQ=A", 4, false, false, false, RESULT_CRYPTO_EXCEPTION},
    {"PaddingBeforeTheEnd", "QQ==QUJD", 8, false, false, false, RESULT_CRYPTO_EXCEPTION},
    {"PaddedGroupsTwice", "QQ==QQ==", 8, false, false, false, RESULT_CRYPTO_EXCEPTION},
    {"PaddingInTheFirstGroup", "Q=JDQUJD", 8, false, false, false, RESULT_CRYPTO_EXCEPTION},
    {"BadCharacterInTheLastGroup", "QUJDQUJ*", 8, false, false, false, RESULT_CRYPTO_EXCEPTION},
    {"ZeroByte", std::string("QU\0D", 4), 4, false, false, false, RESULT_CRYPTO_EXCEPTION},
};

class Base64DecodeRefusals : public ::testing::TestWithParam<Base64Refusal> {};

TEST_P(Base64DecodeRefusals, DocumentedCodeAndNothingWritten) {
  const Base64Refusal& r = GetParam();
  // Holds the characters of the row alone; r.length is passed separately because some rows claim
  // more than is there.
  const Bytes text(r.text.begin(), r.text.end());
  COut slots;
  EXPECT_EQ(r.expected,
            zel_base64_decode(r.nullText ? nullptr : text.data(), r.length, r.nullOutput ? nullptr : &slots.output,
                              r.nullLength ? nullptr : &slots.length));
  EXPECT_TRUE(slots.Untouched());
}

INSTANTIATE_TEST_SUITE_P(CApi, Base64DecodeRefusals, ::testing::ValuesIn(kDecodeRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Base64EncodeRefusals, DocumentedCodeAndNothingWritten) {
  const Bytes data = Pattern(3);
  struct Case {
    const char* name;
    const void* data;
    std::size_t length;
    bool nullText, nullLength;
    int expected;
  };
  // Three bytes become four characters. kSizeMax / 4 * 3 is 3 · (2^62 - 1) bytes, whose text has
  // 2^64 - 4 characters and still fits with its zero byte. One byte more starts another group and
  // the text would need 2^64.
  const Case cases[] = {
      {"NullData", nullptr, 3, false, false, RESULT_INVALID_PARAM},
      {"NullText", data.data(), 3, true, false, RESULT_INVALID_PARAM},
      {"NullTextLength", data.data(), 3, false, true, RESULT_INVALID_PARAM},
      {"NullTextForEmptyData", data.data(), 0, true, false, RESULT_INVALID_PARAM},
      // Its text would not fit in a size_t.
      {"LargestLength", data.data(), kSizeMax, false, false, RESULT_INVALID_SIZE},
      {"TextOutgrowsSizeT", data.data(), kSizeMax / 4 * 3 + 1, false, false, RESULT_INVALID_SIZE},
      {"NullDataBeforeSize", nullptr, kSizeMax, false, false, RESULT_INVALID_PARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Text slots, since encoding hands over char and not unsigned char.
    CText slots;
    EXPECT_EQ(c.expected, zel_base64_encode(c.data, c.length, c.nullText ? nullptr : &slots.output,
                                            c.nullLength ? nullptr : &slots.length));
    EXPECT_TRUE(slots.Untouched());
  }
}

// The longest input whose text still fits a size_t is taken, and the allocation of its
// text fails: std::bad_alloc must not cross the interface. AddressSanitizer ends the
// process on such an allocation instead of throwing.
TEST(ExhaustedMemory, BecomesACryptoExceptionWithNothingWritten) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer does not throw std::bad_alloc";
#else
  const Bytes data = Pattern(3);
  CText slots;
  // The stated length is far beyond the 3 bytes of data, so the test relies on the allocation
  // failing before any input is read.
  EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, zel_base64_encode(data.data(), kSizeMax / 4 * 3, &slots.output, &slots.length));
  EXPECT_TRUE(slots.Untouched());
#endif
}

// ---- RSA key objects ----------------------------------------------------------------------

TEST(RsaKeyRefusals, GenerateRefusesSizesAndANullKey) {
  char mark = 's';
  zel_rsa* const sentinel = reinterpret_cast<zel_rsa*>(&mark);
  EXPECT_EQ(RESULT_INVALID_PARAM, zel_rsa_generate(1024, nullptr));
  EXPECT_EQ(RESULT_INVALID_PARAM, zel_rsa_generate(0, nullptr)) << "the null key is found first";
  // 15 and 16385 lie just outside the accepted range of 16 to 16384 bits. The last two would turn
  // negative in a 32-bit signed int, so they also catch a size that is converted before it is
  // checked.
  for (unsigned bits : {0u, 1u, 15u, 16385u, 1u << 31, UINT_MAX}) {
    SCOPED_TRACE(bits);
    zel_rsa* key = sentinel;
    EXPECT_EQ(RESULT_INVALID_SIZE, zel_rsa_generate(bits, &key));
    // A failed generation must not even store null: the caller's pointer keeps its old value.
    EXPECT_EQ(sentinel, key);
  }
}

TEST(RsaKeyRefusals, ImportRefusesNullTexts) {
  char mark = 's';
  zel_rsa* const sentinel = reinterpret_cast<zel_rsa*>(&mark);
  struct Case {
    const char *n, *e, *d;
    bool nullKey;
  };
  // The numbers form no matching key, as 17 · 5 = 85 leaves 25 modulo lcm(6, 10) = 30, but a null
  // pointer has to be refused before that matters. No row has a null d alone, because that is how
  // a public key is imported.
  for (const Case& c : {Case{nullptr, "17", "5", false}, Case{"77", nullptr, "5", false}, Case{"77", "17", "5", true},
                        Case{nullptr, nullptr, nullptr, false}}) {
    zel_rsa* key = sentinel;
    EXPECT_EQ(RESULT_INVALID_PARAM, zel_rsa_import(c.n, c.e, c.d, c.nullKey ? nullptr : &key));
    EXPECT_EQ(sentinel, key);
  }
}

TEST(RsaKeyRefusals, ExportRefusesANullKey) {
  char sentinel = 's';
  // All three pointers start at the same local character, so a text or a null stored through any
  // of them shows. None of them may be released afterwards.
  char *n = &sentinel, *e = &sentinel, *d = &sentinel;
  EXPECT_EQ(RESULT_INVALID_PARAM, zel_rsa_export(nullptr, &n, &e, &d));
  EXPECT_EQ(&sentinel, n);
  EXPECT_EQ(&sentinel, e);
  EXPECT_EQ(&sentinel, d);
}

// ---- Releasing nothing ---------------------------------------------------------------------

TEST(Release, NullIsNothingToRelease) {
  // There is nothing to compare: the test passes when all four calls return.
  zel_free(nullptr);
  zel_md5_free(nullptr);
  zel_sha1_free(nullptr);
  zel_rsa_free(nullptr);
}

}  // namespace
}  // namespace zeltest
