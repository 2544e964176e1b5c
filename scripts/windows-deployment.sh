#!/usr/bin/env bash
# Builds zelencrypt.dll (with zelencrypt.lib for MSVC programs) and zelencrypt.exe for 64-bit
# Windows with MinGW-w64 (the windows-deploy preset) under the deployment settings of the
# environment, and installs them into PREFIX (default build/windows-deploy/stage): the
# Windows counterpart of the Debian package build.
#   ZEL_DEFAULT_AES_KEY=<32 hex> ZEL_AES_IV=<32 hex> ZEL_DEFAULT_DES_KEY=<48 hex> \
#     scripts/windows-deployment.sh [PREFIX]
# The values reach CMake through an initial-cache file of mode 0600 (scripts/deployment-
# settings.sh, which refuses a missing value and the dev preset's), never on a command line,
# and the file is removed after configuring. The build tree keeps them in its CMakeCache.txt,
# so it is made readable by its owner alone.
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=${1:-build/windows-deploy/stage}
build=build/windows-deploy
settings=$build/deployment-settings.cmake
mkdir -p build "$build"
chmod 700 "$build"
trap 'rm -f "$settings"' EXIT
scripts/deployment-settings.sh "$settings"

scripts/deps-windows.sh
scripts/cryptopp-mingw.sh >/dev/null
# --fresh: an existing cache would keep its old values over those of the file.
cmake --preset windows-deploy --fresh -C "$settings"
rm -f "$settings"
cmake --build --preset windows-deploy
cmake --install "$build" --prefix "$prefix"
echo "windows-deployment: zelencrypt.dll and zelencrypt.exe with the environment's deployment settings in $prefix"
