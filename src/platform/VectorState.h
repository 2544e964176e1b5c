// Clean upper vector state for the legacy-SSE code: ours and Crypto++'s.
#pragma once

namespace zel::platform {

// Executes vzeroupper when the processor has AVX. A caller's AVX or AVX-512 code that
// returns without it leaves the upper register halves dirty, and every legacy-SSE
// instruction after it then pays for merging them (up to half the speed of AES-NI, SHA-NI
// and PCLMULQDQ code). Costs a few cycles; a no-op without AVX and in portable builds.
void ClearUpperVectorState() noexcept;

}  // namespace zel::platform
