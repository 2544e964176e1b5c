#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing. With arguments, it
# installs those packages instead (scripts/deps-windows.sh passes the Windows leg's).
set -euo pipefail

default_packages=(cmake g++ make pkg-config libcrypto++-dev libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  libcli11-dev                          # the zelencrypt tool's argument parser
  python3 openssl                       # the tool's tests drive it and check it against openssl
  valgrind                              # the constant-time check
  clang libclang-rt-14-dev              # the fuzz preset: libFuzzer and the sanitizer runtimes
  libssl-dev libisal-dev libbotan-2-dev)  # benchmark references (OpenSSL also for the differential fuzz targets)
if (($#)); then packages=("$@"); else packages=("${default_packages[@]}"); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq || true
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
