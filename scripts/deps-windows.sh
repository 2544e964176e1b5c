#!/usr/bin/env bash
# Installs what the Windows leg needs, when missing: the MinGW-w64 cross compiler (posix
# threads), Wine to run the tests, GoogleTest's source to build it for the target, and
# clang, lld-link (lld) and llvm-dlltool (llvm) for zelencrypt.lib and the MSVC-target example.
set -euo pipefail
exec "$(dirname "$0")/deps.sh" g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  wine64 googletest clang lld llvm
