/*
 * Forwards the public RSA class to one private ChunkedRsa, which holds the key and does the
 * chunked work. Constructors either generate a key or import n, e and d through the setters, and
 * the getters read that same key back. Each cipher call picks a padding scheme and passes the
 * result code on unchanged. A key must be in place before a cipher call, and decryption must name
 * the scheme that encrypted the data.
 */
#include <zelencrypt/CZelRSA.h>

#include "rsa/RsaChunking.h"

using zel::rsa::Scheme;

// Even an encryption can change this state: ChunkedRsa keeps one encryptor and one decryptor per
// scheme and rebuilds them when the key version has moved on.
struct CZelRSA::Impl {
  zel::rsa::ChunkedRsa rsa;
};

CZelRSA::CZelRSA(unsigned int keyBits) : impl_(new Impl) { impl_->rsa.Key().Generate(keyBits); }

// The imported components replace n, e and d of any key generated first, so none is.
CZelRSA::CZelRSA(const std::string& modulus, const std::string& publicExponent, const std::string& privateExponent,
                 RSAByteOrder byteOrder)
    : impl_(new Impl) {
  SetModulus(modulus, byteOrder);
  SetPublicExponent(publicExponent, byteOrder);
  SetPrivateExponent(privateExponent, byteOrder);
}

CZelRSA::CZelRSA(int modulus, int publicExponent, int privateExponent) : impl_(new Impl) {
  SetModulus(modulus);
  SetPublicExponent(publicExponent);
  SetPrivateExponent(privateExponent);
}

CZelRSA::~CZelRSA() = default;

CZelRSA* CZelRSA::CreateInstance(unsigned int keyBits) { return new CZelRSA(keyBits); }

CZelRSA* CZelRSA::CreateInstance(const std::string& modulus, const std::string& publicExponent,
                                 const std::string& privateExponent, RSAByteOrder byteOrder) {
  return new CZelRSA(modulus, publicExponent, privateExponent, byteOrder);
}

CZelRSA* CZelRSA::CreateInstance(int modulus, int publicExponent, int privateExponent) {
  return new CZelRSA(modulus, publicExponent, privateExponent);
}

// Takes the address of the caller's pointer so that it can be nulled: a second call through the
// same variable does nothing, while other copies of the pointer are left dangling.
void CZelRSA::FreeInstance(CZelRSA** handle) {
  if (handle == nullptr || *handle == nullptr) return;
  delete *handle;
  *handle = nullptr;
}

// Setters -----------------------------------------------------------------------------

void CZelRSA::SetModulus(const std::string& modulus, RSAByteOrder byteOrder) {
  impl_->rsa.Key().SetModulus(zel::rsa::ParseComponent(modulus, byteOrder));
}
void CZelRSA::SetModulus(int modulus) { impl_->rsa.Key().SetModulus(zel::rsa::FromInt(modulus)); }

void CZelRSA::SetPublicExponent(const std::string& publicExponent, RSAByteOrder byteOrder) {
  impl_->rsa.Key().SetPublicExponent(zel::rsa::ParseComponent(publicExponent, byteOrder));
}
void CZelRSA::SetPublicExponent(int publicExponent) {
  impl_->rsa.Key().SetPublicExponent(zel::rsa::FromInt(publicExponent));
}

void CZelRSA::SetPrivateExponent(const std::string& privateExponent, RSAByteOrder byteOrder) {
  impl_->rsa.Key().SetPrivateExponent(zel::rsa::ParseComponent(privateExponent, byteOrder));
}
void CZelRSA::SetPrivateExponent(int privateExponent) {
  impl_->rsa.Key().SetPrivateExponent(zel::rsa::FromInt(privateExponent));
}

// Getters -----------------------------------------------------------------------------

std::string CZelRSA::GetModulus() const { return zel::rsa::DecimalText(impl_->rsa.Key().Modulus()); }
std::string CZelRSA::GetPublicExponent() const { return zel::rsa::DecimalText(impl_->rsa.Key().PublicExponent()); }
std::string CZelRSA::GetPrivateExponent() const { return zel::rsa::DecimalText(impl_->rsa.Key().PrivateExponent()); }

unsigned int CZelRSA::GetModulusBitCount() const { return impl_->rsa.Key().Modulus().BitCount(); }
unsigned int CZelRSA::GetPublicExponentBitCount() const { return impl_->rsa.Key().PublicExponent().BitCount(); }
unsigned int CZelRSA::GetPrivateExponentBitCount() const { return impl_->rsa.Key().PrivateExponent().BitCount(); }
unsigned int CZelRSA::GetModulusByteCount() const { return impl_->rsa.Key().Modulus().ByteCount(); }
unsigned int CZelRSA::GetPublicExponentByteCount() const { return impl_->rsa.Key().PublicExponent().ByteCount(); }
unsigned int CZelRSA::GetPrivateExponentByteCount() const { return impl_->rsa.Key().PrivateExponent().ByteCount(); }

// Chunked encryption ------------------------------------------------------------------

int CZelRSA::CipherOAEP(const char* data, unsigned int length, char** output, unsigned int& outputLength,
                        unsigned int& fillerCount) {
  // With k plaintext bytes per block, 250 bytes at k = 100 go out as three blocks and fillerCount
  // becomes 3 * 100 - 250 = 50. The caller must keep that number for InvCipherOAEP.
  return impl_->rsa.Encrypt(Scheme::kOaepSha1, data, length, output, outputLength, fillerCount);
}

int CZelRSA::InvCipherOAEP(const char* data, unsigned int length, unsigned int fillerCount, char** output,
                           unsigned int& outputLength) {
  // Returns the capacity less fillerCount, 300 - 50 = 250 bytes in the example above. Each chunk
  // is zero-filled up to k, so a filler count of 0 would hand back those zeros as well.
  return impl_->rsa.Decrypt(Scheme::kOaepSha1, data, length, fillerCount, output, outputLength);
}

int CZelRSA::CipherPK1v15(const char* data, unsigned int length, char** output, unsigned int& outputLength,
                          unsigned int& fillerCount) {
  return impl_->rsa.Encrypt(Scheme::kPkcs1v15, data, length, output, outputLength, fillerCount);
}

int CZelRSA::InvCipherPK1v15(const char* data, unsigned int length, unsigned int fillerCount, char** output,
                             unsigned int& outputLength) {
  return impl_->rsa.Decrypt(Scheme::kPkcs1v15, data, length, fillerCount, output, outputLength);
}

// Exact chunked decryption -------------------------------------------------------------

int CZelRSA::InvCipherOAEPExact(const char* data, unsigned int length, char** output, unsigned int& outputLength) {
  // Needs no filler count, because the padding reveals each message's length: chunks of 100, 100
  // and 50 bytes are joined into 250 with no zeros between them.
  return impl_->rsa.DecryptExact(Scheme::kOaepSha1, data, length, output, outputLength);
}

int CZelRSA::InvCipherPK1v15Exact(const char* data, unsigned int length, char** output, unsigned int& outputLength) {
  return impl_->rsa.DecryptExact(Scheme::kPkcs1v15, data, length, output, outputLength);
}
