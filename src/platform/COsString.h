// Stand-in for the platform support library's text helpers: only what the library uses.
#pragma once

class COsString {
 public:
  // Stores in `*copy` a new zero-terminated copy of the zero-terminated `text`, allocated
  // with new[]: whoever receives it releases it with delete[]. Returns 0.
  static int Copy(const char* text, char** copy);
};
