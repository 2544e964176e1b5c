#!/usr/bin/env bash
# Cross-builds Crypto++ as a static library for 64-bit Windows with MinGW-w64, from the
# Debian source package of the release the Linux build uses, into a cache folder keyed by
# version. A finished cache is reused as it stands; prints the install prefix on stdout.
#
#   scripts/cryptopp-mingw.sh            # build if missing, print the prefix
#   ZEL_CACHE_DIR=/some/dir scripts/cryptopp-mingw.sh
#
# Needs root (or sudo) once, to enable Debian's source list for apt-get source.
set -euo pipefail

# The pinned release: Debian bookworm's libcrypto++, upstream 8.7.0.
readonly DEB_VERSION="8.7.0+git220824-1"
readonly ORIG_TARBALL="libcrypto++_8.7.0+git220824.orig.tar.gz"
readonly ORIG_SHA256="6aa99cbacf4d30eb21f0b8fc08f6244e81b024b04a7863032a1133797aa4e8fd"
readonly UPSTREAM_VERSION="8.7.0"
readonly VERSION_MACRO="870"

readonly CXX_TARGET="${ZEL_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}"
readonly TOOL_PREFIX="x86_64-w64-mingw32-"
# Windows 10 API level: Crypto++ then takes its random numbers from CNG (BCryptGenRandom).
# Our own sources are compiled with the same value (see the toolchain file): the Crypto++
# headers lay out the OS generator differently below Windows 8.
readonly WIN32_WINNT="0x0A00"
readonly CXXFLAGS_TARGET="-DNDEBUG -O2 -D_WIN32_WINNT=${WIN32_WINNT}"

cache_root="${ZEL_CACHE_DIR:-$HOME/.cache/zelencrypt}"
prefix="${cache_root}/cryptopp-${UPSTREAM_VERSION}-mingw"
stamp_text="crypto++ ${DEB_VERSION} | $("$CXX_TARGET" -dumpversion) $("$CXX_TARGET" -dumpmachine) | ${CXXFLAGS_TARGET}"

log() { echo "cryptopp-mingw: $*" >&2; }

if [[ -f "$prefix/.zel-stamp" && "$(cat "$prefix/.zel-stamp")" == "$stamp_text" ]]; then
  log "cached: $prefix"
  echo "$prefix"
  exit 0
fi

sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)

# apt-get source needs a deb-src entry; the machine's list has binary entries only.
if [[ -z "$(apt-cache showsrc libcrypto++ 2>/dev/null | grep -x "Version: ${DEB_VERSION}")" ]]; then
  log "enabling the Debian source list"
  suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
  "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/zelencrypt-debian-src.sources >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: ${suite}
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  "${sudo_cmd[@]}" apt-get update -qq
fi

download_dir="${cache_root}/src/libcrypto++-${DEB_VERSION}"
mkdir -p "$download_dir"
if ! echo "${ORIG_SHA256}  ${download_dir}/${ORIG_TARBALL}" | sha256sum -c --status 2>/dev/null; then
  log "downloading the source package libcrypto++=${DEB_VERSION}"
  (cd "$download_dir" && apt-get source --download-only -qq "libcrypto++=${DEB_VERSION}" >&2)
fi
# The pin: this exact upstream tarball, whatever apt handed us.
echo "${ORIG_SHA256}  ${download_dir}/${ORIG_TARBALL}" | sha256sum -c --status || {
  log "checksum mismatch on ${ORIG_TARBALL}"
  exit 1
}

work="$(mktemp -d "${cache_root}/build.XXXXXX")"
trap 'rm -rf "$work"' EXIT
tar -xzf "${download_dir}/${ORIG_TARBALL}" -C "$work"
src="$(echo "$work"/libcrypto++-*)"
grep -qE "^#define CRYPTOPP_VERSION ${VERSION_MACRO}\s*$" "$src/config_ver.h" || {
  log "unexpected Crypto++ version in the source package (want ${UPSTREAM_VERSION})"
  exit 1
}

# Only the static library: no test program, no benchmarks, no shared library.
jobs="${ZEL_CRYPTOPP_JOBS:-$(nproc)}"
log "building Crypto++ ${UPSTREAM_VERSION} for ${TOOL_PREFIX%-} with ${jobs} jobs"
start=$SECONDS
make -C "$src" -f GNUmakefile -j"$jobs" static \
  CXX="$CXX_TARGET" AR="${TOOL_PREFIX}ar" RANLIB="${TOOL_PREFIX}ranlib" \
  CXXFLAGS="$CXXFLAGS_TARGET" >"$work/build.log" 2>&1 || {
  tail -40 "$work/build.log" >&2
  exit 1
}
log "built in $((SECONDS - start)) s"

staged="${prefix}.new"
rm -rf "$staged"
mkdir -p "$staged/include/cryptopp" "$staged/lib/cmake/cryptopp"
cp "$src"/*.h "$staged/include/cryptopp/"
cp "$src/libcryptopp.a" "$staged/lib/"
cp "$src/License.txt" "$staged/"

# A CMake package, so FindCryptoPP's config search picks it up like a vcpkg or Conan one.
cat >"$staged/lib/cmake/cryptopp/cryptopp-config.cmake" <<EOF
# Crypto++ ${UPSTREAM_VERSION} (Debian ${DEB_VERSION}), static, MinGW-w64 x86_64.
get_filename_component(_cryptopp_prefix "\${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET cryptopp::cryptopp)
  add_library(cryptopp::cryptopp STATIC IMPORTED)
  set_target_properties(cryptopp::cryptopp PROPERTIES
    IMPORTED_LOCATION "\${_cryptopp_prefix}/lib/libcryptopp.a"
    INTERFACE_INCLUDE_DIRECTORIES "\${_cryptopp_prefix}/include"
    INTERFACE_COMPILE_DEFINITIONS "_WIN32_WINNT=${WIN32_WINNT}"
    INTERFACE_LINK_LIBRARIES "bcrypt;ws2_32")
endif()
unset(_cryptopp_prefix)
EOF
cat >"$staged/lib/cmake/cryptopp/cryptopp-config-version.cmake" <<EOF
set(PACKAGE_VERSION "${UPSTREAM_VERSION}")
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
  if(PACKAGE_FIND_VERSION VERSION_EQUAL PACKAGE_VERSION)
    set(PACKAGE_VERSION_EXACT TRUE)
  endif()
endif()
EOF
echo "$stamp_text" >"$staged/.zel-stamp"

rm -rf "$prefix"
mv "$staged" "$prefix"
log "installed: $prefix"
echo "$prefix"
