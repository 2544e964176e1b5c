#include "cipher/AesStream.h"

#include <cstring>

#include "frame/CallFrame.h"
#include "frame/SecureWipe.h"

namespace zel::aes {
namespace {

using SchemeDef = CryptoPP::BlockPaddingSchemeDef;

bool IsBlockMode(Mode mode) { return mode == Mode::kECB || mode == Mode::kCBC; }

bool Exact(bool encrypting, Mode mode, Scheme scheme) {
  return !encrypting && IsBlockMode(mode) && RemovesPadding(scheme);
}

// A block of plaintext on one side of the cipher or the other, wiped when it goes.
struct Scratch {
  std::uint8_t bytes[kBlockSize] = {};
  ~Scratch() { frame::SecureWipe(bytes, sizeof bytes); }
};

}  // namespace

int AesStream::Check(bool encrypting, Mode mode, AESBlockPadding padding, std::size_t fillerCount) noexcept {
  const Scheme scheme = ToScheme(padding);
  frame::ArgumentChecks checks;
  checks.invalidParam = encrypting && fillerCount != 0;
  // A padding never runs past one block.
  checks.notBlockAligned = Exact(encrypting, mode, scheme) && fillerCount > kBlockSize;
  if (const int result = checks.Result(); result != RESULT_OK) return result;
  // The one-shot calls refuse every message under these (Crypto++'s filter refuses them).
  if (!IsBlockMode(mode) && (scheme == SchemeDef::PKCS_PADDING || scheme == SchemeDef::ONE_AND_ZEROS_PADDING))
    return RESULT_CRYPTO_EXCEPTION;
  return RESULT_OK;
}

AesStream::AesStream(bool encrypting, Mode mode, AESBlockPadding padding, const char* key, const unsigned char* iv,
                     std::size_t fillerCount)
    : mode_(mode),
      scheme_(ToScheme(padding)),
      end_(encrypting                         ? End::kEncrypt
           : Exact(encrypting, mode, scheme_) ? End::kExact
                                              : End::kCut),
      filler_(fillerCount),
      chain_(mode, encrypting, reinterpret_cast<const std::uint8_t*>(key), iv),
      // Encryption ciphers every whole block at once; exact decryption keeps the last block
      // for its padding; the other decryptions never touch the filler's bytes before Final.
      held_(end_ == End::kEncrypt ? 0
            : end_ == End::kExact ? 1
                                  : fillerCount) {}

AesStream::~AesStream() { frame::SecureWipe(lastPlain_, sizeof lastPlain_); }

void AesStream::Restart() noexcept {
  chain_.Restart();
  held_.Clear();
  total_ = 0;
  frame::SecureWipe(lastPlain_, sizeof lastPlain_);
  lastReady_ = false;
}

int AesStream::Update(const char* data, std::size_t length, char* output, std::size_t outputCapacity,
                      std::size_t& outputLength) {
  const std::size_t need = held_.UpdateOutput(length);
  if (const int result = cipher::StepChecks(data, length, output, outputCapacity, need); result != RESULT_OK)
    return result;
  return frame::GuardedKeepingOutput([&] {
    held_.Update(reinterpret_cast<const std::uint8_t*>(data), length, reinterpret_cast<std::uint8_t*>(output),
                 [&](const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
                   // The kept block that a refused Final already decrypted is the first one out.
                   if (lastReady_) {
                     std::memcpy(out, lastPlain_, kBlockSize);
                     frame::SecureWipe(lastPlain_, sizeof lastPlain_);
                     lastReady_ = false;
                     in += kBlockSize;
                     out += kBlockSize;
                     --blocks;
                   }
                   chain_.Process(in, out, blocks);
                 });
    total_ += length;
    outputLength = need;
    return RESULT_OK;
  });
}

int AesStream::Final(char* output, std::size_t outputCapacity, std::size_t& outputLength, std::size_t& fillerCount) {
  if (const int result = cipher::StepChecks(nullptr, 0, output, outputCapacity, 0); result != RESULT_OK) return result;
  auto* out = reinterpret_cast<std::uint8_t*>(output);
  return frame::GuardedKeepingOutput([&] {
    std::size_t written = 0, filler = 0;
    int result = RESULT_OK;
    switch (end_) {
      case End::kEncrypt:
        result = FinalEncrypt(out, outputCapacity, written, filler);
        break;
      case End::kExact:
        result = FinalExact(out, outputCapacity, written, filler);
        break;
      case End::kCut:
        result = FinalCut(out, outputCapacity, written, filler);
        break;
    }
    if (result == RESULT_INVALID_SIZE) return result;  // nothing consumed: the caller may retry
    Restart();
    if (result != RESULT_OK) return result;
    outputLength = written;
    fillerCount = filler;
    return RESULT_OK;
  });
}

void AesStream::PartialBlock(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  Scratch block;
  std::memcpy(block.bytes, in, n);
  chain_.Process(block.bytes, block.bytes, 1);
  std::memcpy(out, block.bytes, n);
}

// As zel::aes::Encrypt: the output is the padded length, with the filler behind the
// ciphertext left unencrypted where no padding block is ciphered.
int AesStream::FinalEncrypt(std::uint8_t* out, std::size_t capacity, std::size_t& written, std::size_t& filler) {
  const std::size_t tail = held_.count();
  const bool padded = scheme_ != SchemeDef::NO_PADDING;
  frame::ArgumentChecks checks;
  checks.invalidParam = total_ == 0;
  checks.notBlockAligned = IsBlockMode(mode_) && !padded && tail != 0;
  if (const int result = checks.Result(); result != RESULT_OK) return result;

  filler = padded ? kBlockSize - tail : 0;
  const std::size_t need = tail + filler;
  if (capacity < need) return RESULT_INVALID_SIZE;
  if (IsBlockMode(mode_)) {
    Scratch last;
    if (PadLastBlock(scheme_, held_.bytes(), tail, last.bytes)) {
      chain_.Process(last.bytes, out, 1);
    } else if (need != 0) {
      std::memset(out, 0, need);  // ZEROS_PADDING over whole blocks: 16 zero bytes, unencrypted
    }
  } else if (need != 0) {
    if (tail != 0) PartialBlock(held_.bytes(), tail, out);
    std::memset(out + tail, 0, filler);
  }
  written = need;
  return RESULT_OK;
}

// As zel::aes::DecryptExact: the last block's checked padding is the filler count.
int AesStream::FinalExact(std::uint8_t* out, std::size_t capacity, std::size_t& written, std::size_t& filler) {
  if (total_ % kBlockSize != 0) return RESULT_NOT_BLOCK_ALIGNED;
  if (total_ == 0) return RESULT_CRYPTO_EXCEPTION;  // no block, so no padding
  if (!lastReady_) {
    chain_.Process(held_.bytes(), lastPlain_, 1);
    lastReady_ = true;
  }
  const PaddingCheck check = CheckPadding(scheme_, lastPlain_);
  if (!check.valid) return RESULT_CRYPTO_EXCEPTION;
  if (filler_ != 0 && filler_ != check.length) return RESULT_NOT_BLOCK_ALIGNED;
  const std::size_t need = kBlockSize - check.length;
  if (capacity < need) return RESULT_INVALID_SIZE;
  if (need != 0) std::memcpy(out, lastPlain_, need);
  written = need;
  filler = check.length;
  return RESULT_OK;
}

// As zel::aes::Decrypt: the first total - f bytes, the kept filler bytes never deciphered.
int AesStream::FinalCut(std::uint8_t* out, std::size_t capacity, std::size_t& written, std::size_t& filler) {
  frame::ArgumentChecks checks;
  checks.notBlockAligned = (IsBlockMode(mode_) && total_ % kBlockSize != 0) || total_ < filler_;
  if (const int result = checks.Result(); result != RESULT_OK) return result;

  // Below 16: the updates wrote every whole block before the filler.
  const std::size_t need = held_.count() - filler_;
  if (capacity < need) return RESULT_INVALID_SIZE;
  if (need != 0) {
    if (IsBlockMode(mode_)) {
      // The total is whole blocks, so the block that holds these bytes is all there.
      Scratch last;
      chain_.Process(held_.bytes(), last.bytes, 1);
      std::memcpy(out, last.bytes, need);
    } else {
      PartialBlock(held_.bytes(), need, out);
    }
  }
  written = need;
  filler = filler_;
  return RESULT_OK;
}

}  // namespace zel::aes
