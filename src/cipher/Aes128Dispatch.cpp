#include "cipher/Aes128Dispatch.h"

#include <atomic>

#include "cipher/Aes128Bitsliced.h"
#include "cipher/Aes128Ni.h"

namespace zel::aes128 {
namespace {

constexpr int kNoOverride = -1;
std::atomic<int> g_override{kNoOverride};

}  // namespace

bool AesNiAvailable() noexcept {
  static const bool available = ni::Supported();
  return available;
}

Engine SelectedEngine() noexcept {
  const int forced = g_override.load(std::memory_order_relaxed);
  if (forced != kNoOverride) return static_cast<Engine>(forced);
  return AesNiAvailable() ? Engine::kAesNi : Engine::kPortable;
}

bool OverrideEngine(Engine engine) noexcept {
  if (engine == Engine::kAesNi && !AesNiAvailable()) return false;
  g_override.store(static_cast<int>(engine), std::memory_order_relaxed);
  return true;
}

void ClearEngineOverride() noexcept { g_override.store(kNoOverride, std::memory_order_relaxed); }

void EncryptBuffer(Engine engine, const std::uint8_t key[16], const std::uint8_t* in, std::size_t length,
                   std::uint8_t* out) {
  if (engine == Engine::kAesNi && AesNiAvailable()) {
    ni::Encrypt(key, in, length, out);
    return;
  }
  bitsliced::KeySchedule schedule;
  bitsliced::ExpandKey(key, bitsliced::Direction::kEncrypt, schedule);
  bitsliced::Encrypt(schedule, in, length, out);
  bitsliced::Wipe(&schedule, sizeof schedule);
}

void DecryptBuffer(Engine engine, const std::uint8_t key[16], const std::uint8_t* in, std::size_t length,
                   std::uint8_t* out) {
  if (engine == Engine::kAesNi && AesNiAvailable()) {
    ni::Decrypt(key, in, length, out);
    return;
  }
  bitsliced::KeySchedule schedule;
  bitsliced::ExpandKey(key, bitsliced::Direction::kDecrypt, schedule);
  bitsliced::Decrypt(schedule, in, length, out);
  bitsliced::Wipe(&schedule, sizeof schedule);
}

}  // namespace zel::aes128
