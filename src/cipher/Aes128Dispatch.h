// Chooses how CZelAES128 ciphers a whole buffer: the vector AES instructions, else the
// AES instructions when the processor has them, else the constant-time bitsliced code, or
// the per-block reference process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel::aes128 {

enum class Engine {
  kReference,  // the per-block FIPS-197 process over the instance's own fields
  kPortable,   // bitsliced, constant time, plain C++
  kAesNi,      // x86-64 AES instructions
  kVaes256,    // VAES on 256-bit registers (AVX2)
  kVaes512,    // VAES on 512-bit registers (AVX-512)
};

// Whether this build and this processor can run Engine::kAesNi (CPUID, looked up once).
bool AesNiAvailable() noexcept;

// Whether this build and this processor can run `engine` (kReference and kPortable always).
bool EngineAvailable(Engine engine) noexcept;

// The engine the whole-buffer operations use: an override if one is set, else the first
// available (none is, with ZEL_PORTABLE_ONLY) of kVaes512, kVaes256, kAesNi, else kPortable.
Engine SelectedEngine() noexcept;

// Makes SelectedEngine() return `engine` until ClearEngineOverride(); for tests and
// benchmarks that must reach every path on one machine. An engine that is not available
// is refused (returns false).
bool OverrideEngine(Engine engine) noexcept;
void ClearEngineOverride() noexcept;

// Enciphers (resp. deciphers) `length` bytes at `in` with the 16-byte `key` into `out`,
// which holds `length` rounded up to a multiple of 16 bytes; a trailing partial block is
// completed with zero bytes. `engine` is any but kReference; one that is not available
// runs as kPortable. `in` and `out`
// may be equal.
void EncryptBuffer(Engine engine, const std::uint8_t key[16], const std::uint8_t* in, std::size_t length,
                   std::uint8_t* out);
void DecryptBuffer(Engine engine, const std::uint8_t key[16], const std::uint8_t* in, std::size_t length,
                   std::uint8_t* out);

}  // namespace zel::aes128
