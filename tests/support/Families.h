// The family table (src/families/ZelFamilies.h) as the tests use it: its names in
// zeltest, and each entry printed by gtest under its label ("ECB", "Des2", "OAEP", "MD5") or,
// for a padding, its name.
#pragma once

#include <ostream>

#include "ZelFamilies.h"

namespace zel::families {

// gtest finds these beside the types; without them a parameter prints as raw bytes.
inline void PrintTo(const AesMode& mode, std::ostream* os) { *os << mode.label; }
inline void PrintTo(const AesPadding& padding, std::ostream* os) { *os << padding.name; }
inline void PrintTo(const DesVariant& variant, std::ostream* os) { *os << variant.label; }
inline void PrintTo(const RsaScheme& scheme, std::ostream* os) { *os << scheme.label; }
inline void PrintTo(const DigestKind& kind, std::ostream* os) { *os << kind.label; }

}  // namespace zel::families

namespace zeltest {

using namespace zel::families;

// A padding value as the tests pass it: any int, those outside the enumeration included.
inline AESBlockPadding Padding(int value) { return static_cast<AESBlockPadding>(value); }

}  // namespace zeltest
