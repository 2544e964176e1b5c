#!/usr/bin/env bash
# Runs a Windows program under Wine, headless: the emulator for cross-built tests.
# WINEPREFIX defaults to a throwaway prefix per user under the temporary directory.
set -euo pipefail

wine=""
for candidate in "${ZEL_WINE:-}" /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
  if [[ -n "$candidate" && -x "$candidate" ]]; then wine="$candidate"; break; fi
done
if [[ -z "$wine" ]]; then
  echo "wine-run: no wine64 found (install the Debian package wine64)" >&2
  exit 127
fi

export WINEDEBUG="${WINEDEBUG:--all}"
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/zelencrypt-wine-$(id -u)}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"   # no Mono/Gecko prompts
unset DISPLAY

# The wine server and the helper processes it starts (services.exe and friends) outlive the
# program. Started here with no inherited output they do not hold ctest's pipes open (ctest
# would wait for them), and they stay a while for the next test.
mkdir -p "$WINEPREFIX"
wineserver="$(dirname "$wine")/wineserver"
if [[ -x "$wineserver" ]]; then
  "$wineserver" -p"${ZEL_WINESERVER_LINGER:-20}" </dev/null >/dev/null 2>&1 || true
fi
if [[ -f "$WINEPREFIX/.zel-ready" ]]; then
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
else
  # Creating a prefix takes seconds; parallel tests must not create it twice at once.
  (
    flock 9
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
    touch "$WINEPREFIX/.zel-ready"
  ) 9>"$WINEPREFIX.lock"
fi

# Rarely (about one start in a thousand under ctest) wine ends with status 1 before the
# program has printed anything. A failing test program always prints, so a silent failure
# is retried once, unless stdin is data the first run may have consumed.
out="$(mktemp)" err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2; do
  rc=0
  "$wine" "$@" >"$out" 2>"$err" || rc=$?
  if ((rc == 0)) || [[ -s "$out" || -s "$err" || -p /dev/stdin || -f /dev/stdin ]]; then break; fi
  echo "wine-run: $1 ended with status $rc and no output (attempt $attempt)" >&2
done
cat "$out"
cat "$err" >&2
exit "$rc"
