// The deployment settings as the operations use them. The values come from the build
// configuration through a generated header; no value is written in the sources.
#pragma once

#include "zel_deployment_settings.h"

namespace zel::settings {

inline const char* DefaultAesKey() noexcept { return reinterpret_cast<const char*>(kDefaultAesKey); }
inline const unsigned char* AesIv() noexcept { return kAesIv; }
inline const char* DefaultDesKey() noexcept { return reinterpret_cast<const char*>(kDefaultDesKey); }

}  // namespace zel::settings
