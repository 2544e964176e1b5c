#!/usr/bin/env bash
# The main job: installs what building needs when it is missing (not what the tests need),
# builds the library and the zelencrypt tool (the tool preset: no tests), runs
# the tool's self-test, then encrypts and decrypts a sample file with the dev preset's
# default settings.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh --build >&2
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --preset tool >/dev/null
cmake --build --preset tool >/dev/null
tool=build/tool/tools/zelencrypt/zelencrypt

"$tool" selftest

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sample=README.md
"$tool" aes encrypt --default-key --mode cbc "$sample" -o "$work/sample.enc" 2>/dev/null
# PKCS #7 padding records its length: encrypt prints no filler count, decryption needs none.
"$tool" aes decrypt --default-key --mode cbc "$work/sample.enc" -o "$work/sample.txt" 2>/dev/null
cmp -s "$sample" "$work/sample.txt"
echo "sample: $sample ($(stat -c %s "$sample") bytes) -> aes cbc, default key:" \
  "$(stat -c %s "$work/sample.enc") bytes, PKCS #7 padded -> decrypted exactly, identical"
"$tool" md5 "$sample"
