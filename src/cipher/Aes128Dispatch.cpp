/*
 * Picks an AES-128 implementation and runs whole buffers through it. Choosing and ciphering are
 * separate steps: SelectedEngine names an engine from the override or the processor's abilities,
 * and the caller passes an engine to EncryptBuffer or DecryptBuffer. Those two share one template,
 * which checks availability again before it enters processor-specific code. The state kept between
 * calls is the process-wide override and the cached probe results.
 */
#include "cipher/Aes128Dispatch.h"

#include <atomic>
#include <initializer_list>

#include "cipher/Aes128Bitsliced.h"
#include "cipher/Aes128Ni.h"
#include "cipher/Aes128Vaes.h"
#include "frame/SecureWipe.h"

namespace zel::aes128 {
namespace {

// Cannot collide with an engine, since the enumerators count up from 0 (kReference) to 4
// (kVaes512).
constexpr int kNoOverride = -1;
std::atomic<int> g_override{kNoOverride};

}  // namespace

bool AesNiAvailable() noexcept {
  static const bool available = ni::Supported();
  return available;
}

bool EngineAvailable(Engine engine) noexcept {
  // Both VAES widths are probed on the first call, whichever engine is asked about; later calls
  // read the stored answers.
  static const bool vaes256 = vaes::Supported(vaes::Width::k256);
  static const bool vaes512 = vaes::Supported(vaes::Width::k512);
  switch (engine) {
    case Engine::kAesNi:
      return AesNiAvailable();
    case Engine::kVaes256:
      return vaes256;
    case Engine::kVaes512:
      return vaes512;
    case Engine::kReference:
    case Engine::kPortable:
      return true;
  }
  // Reached only by a value that is no enumerator, such as a cast integer; OverrideEngine then
  // refuses it.
  return false;
}

Engine SelectedEngine() noexcept {
  const int forced = g_override.load(std::memory_order_relaxed);
  // Not checked again here, because OverrideEngine stores only engines that are available.
  if (forced != kNoOverride) return static_cast<Engine>(forced);
  // The order is the preference: with VAES on 256 bits and AES-NI but not 512 bits, kVaes256 is
  // returned.
  for (Engine fast : {Engine::kVaes512, Engine::kVaes256, Engine::kAesNi}) {
    if (EngineAvailable(fast)) return fast;
  }
  return Engine::kPortable;
}

bool OverrideEngine(Engine engine) noexcept {
  if (!EngineAvailable(engine)) return false;
  // Relaxed order is enough, as the integer stands alone and no other data is published with it.
  g_override.store(static_cast<int>(engine), std::memory_order_relaxed);
  return true;
}

void ClearEngineOverride() noexcept { g_override.store(kNoOverride, std::memory_order_relaxed); }

namespace {

// Inlined into both entry points: a one-block call is short enough for the extra jump to
// show in the paired runs.
#if defined(__GNUC__) || defined(__clang__)
#define ZEL_DISPATCH_INLINE inline __attribute__((always_inline))
#else
#define ZEL_DISPATCH_INLINE inline
#endif

// Both directions, each engine's function for the direction named at compile time: the
// engine asked for where it is available, else the bitsliced code.
template <bitsliced::Direction kDirection, auto kNi, auto kVaes, auto kBitsliced>
ZEL_DISPATCH_INLINE void CipherBuffer(Engine engine, const std::uint8_t key[16], const std::uint8_t* in,
                                      std::size_t length, std::uint8_t* out) {
  if (engine == Engine::kAesNi && AesNiAvailable()) {
    kNi(key, in, length, out);
    return;
  }
  if ((engine == Engine::kVaes512 || engine == Engine::kVaes256) && EngineAvailable(engine)) {
    kVaes(engine == Engine::kVaes512 ? vaes::Width::k512 : vaes::Width::k256, key, in, length, out);
    return;
  }
  // kReference would also end up here, so a caller that wants the per-block process must branch
  // before this call.
  bitsliced::KeySchedule schedule;
  bitsliced::ExpandKey(key, kDirection, schedule);
  kBitsliced(schedule, in, length, out);
  // The schedule holds the key itself as round key 0, merely rearranged, so it must not stay on
  // the stack.
  frame::SecureWipe(&schedule, sizeof schedule);
}

}  // namespace

void EncryptBuffer(Engine engine, const std::uint8_t key[16], const std::uint8_t* in, std::size_t length,
                   std::uint8_t* out) {
  CipherBuffer<bitsliced::Direction::kEncrypt, ni::Encrypt, vaes::Encrypt, bitsliced::Encrypt>(engine, key, in, length,
                                                                                               out);
}

void DecryptBuffer(Engine engine, const std::uint8_t key[16], const std::uint8_t* in, std::size_t length,
                   std::uint8_t* out) {
  CipherBuffer<bitsliced::Direction::kDecrypt, ni::Decrypt, vaes::Decrypt, bitsliced::Decrypt>(engine, key, in, length,
                                                                                               out);
}

}  // namespace zel::aes128
