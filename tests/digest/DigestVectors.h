// Published and independently computed MD5 and SHA-1 answers.
#pragma once

#include <string>

namespace zeltest {

struct DigestVector {
  const char* name;
  std::string message;
  const char* md5;   // uppercase hex, empty where no published value is used
  const char* sha1;  // uppercase hex, empty where no published value is used
};

// RFC 1321, appendix A.5 (the MD5 test suite) and FIPS 180 (SHA-1 examples "abc" and the
// 448-bit message; its MD5 digest is from an independent implementation).
inline const DigestVector kPublishedVectors[] = {
    {"Empty", "", "D41D8CD98F00B204E9800998ECF8427E", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
    {"A", "a", "0CC175B9C0F1B6A831C399E269772661", ""},
    {"Abc", "abc", "900150983CD24FB0D6963F7D28E17F72", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
    {"MessageDigest", "message digest", "F96B697D7CB7938D525A2F31AAF161D0", ""},
    {"Alphabet", "abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B", ""},
    {"AlphaNumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "D174AB98D277D9F5A5611C2C9F419D9F", ""},
    {"EightyDigits", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A", ""},
    {"Fips448Bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215EF0796A20BCAAAE116D3876C664A",
     "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
};

// Messages of n bytes 00 01 02 ... (byte i = i mod 256) around the padding boundaries:
// at 55 the bit count still fits the last block, from 56 on it needs one more. Digests
// from an independent implementation (Python's hashlib).
struct BoundaryVector {
  unsigned length;
  const char* md5;
  const char* sha1;
};

inline const BoundaryVector kBoundaryVectors[] = {
    {55, "6912EE65FFF2D9F9CE2508CDDF8BCDA0", "8AE2D46729CFE68FF927AF5EEC9C7D1B66D65AC2"},
    {56, "51FDD1ACDA72405DFDFA03FCB85896D7", "636E2EC698DAC903498E648BD2F3AF641D3C88CB"},
    {63, "48A6295221902E8E0938F773A7185E72", "6D942DA0C4392B123528F2905C713A3CE28364BD"},
    {64, "B2D3F56BC197FD985D5965079B5E7148", "C6138D514FFA2135BFCE0ED0B8FAC65669917EC7"},
    {119, "1C772251899A7FF007400B888D6B2042", "41C89D06001BAB4AB78736B44EFE7CE18CE6AE08"},
    {120, "B7BA1EFC6022E9ED272F00B8831E26E6", "D3DBD653BD8597B7475321B60A36891278E6A04A"},
    {128, "37EFF01866BA3F538421B30B7CBEFCAC", "E6434BC401F98603D7EDA504790C98C67385D535"},
};

// A million repetitions of "a" (FIPS 180's third SHA-1 example).
inline constexpr unsigned kMillionLength = 1000000;
inline constexpr const char* kMillionAMd5 = "7707D6AE4E027C70EEA2A935C2296F21";
inline constexpr const char* kMillionASha1 = "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F";

}  // namespace zeltest
