#!/usr/bin/env bash
# Writes the deployment settings of the environment (ZEL_DEFAULT_AES_KEY, ZEL_AES_IV and
# ZEL_DEFAULT_DES_KEY, in hex) to FILE, a CMake initial-cache file of mode 0600 for
# `cmake -C FILE`: the values reach CMake without appearing on a command line, which build
# logs print. Refuses a missing value, and the dev preset's public test values.
# Used by debian/rules and scripts/windows-deployment.sh.   Usage: deployment-settings.sh FILE
set -euo pipefail
presets="$(cd "$(dirname "$0")/.." && pwd)/CMakePresets.json"
if (($# != 1)); then
  echo "usage: $0 FILE" >&2
  exit 2
fi
out=$1
names=(ZEL_DEFAULT_AES_KEY ZEL_AES_IV ZEL_DEFAULT_DES_KEY)

# The messages name the variable, never its value: that is key material.
for name in "${names[@]}"; do
  value=${!name:-}
  if [[ -z $value ]]; then
    echo "$0: $name is not set in the environment: a deployment build takes its settings from" \
         "ZEL_DEFAULT_AES_KEY, ZEL_AES_IV and ZEL_DEFAULT_DES_KEY (see docs/building.md, Deployment settings)" >&2
    exit 1
  fi
  # CMake checks the number of digits; hex alone also keeps the cache file plain data.
  if [[ ! $value =~ ^[0-9A-Fa-f]+$ ]]; then
    echo "$0: $name must be hexadecimal digits" >&2
    exit 1
  fi
  if grep -qi "\"$name\": *\"$value\"" "$presets"; then
    echo "$0: $name is the dev preset's public test value; a deployment needs its own" >&2
    exit 1
  fi
done

umask 077
: >"$out.tmp"
for name in "${names[@]}"; do
  printf 'set(%s "%s" CACHE STRING "deployment setting")\n' "$name" "${!name}" >>"$out.tmp"
done
mv "$out.tmp" "$out"
