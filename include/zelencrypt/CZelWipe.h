// A wipe of memory that the compiler cannot remove.
#pragma once

#include <cstddef>

#include <zelencrypt/ZelExport.h>

// CZelWipe overwrites memory with zeros in a way the optimiser may not drop as a dead store,
// for a caller's own copies of keys and plaintext before they are released (a plain memset
// of memory that is never read again may be removed). The library wipes its own copies.
//
// The operation is static and may run on any number of threads at once (for distinct
// memory). zel_wipe is the same operation in the C interface.
class ZEL_API CZelWipe {
 public:
  // Sets the `n` bytes at `p` to zero. Does nothing when `p` is null or `n` is 0.
  static void Wipe(void* p, std::size_t n) noexcept;

  CZelWipe& operator=(const CZelWipe&) { return *this; }

 protected:
  CZelWipe() {}
  ~CZelWipe() {}
};
