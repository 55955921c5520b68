#!/usr/bin/env bash
# The web page's test in a real browser, as ctest runs it in build/web:
#   tests/web/run.sh PAGE CHECKED_PAGE WORK
# It needs the command line's own build to compare with: the demo preset's
# tree (build/demo), built here when it is missing or old, with the demo
# disk and the benchmark's full disk of 32 tones.  Chromium is Debian's
# (or $CHROMIUM); puppeteer-core comes from tests/web/package-lock.json.
# Without Chromium or npm the test says so and is skipped.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
page=$1
checked=$2
work=$3

chromium=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if [ -z "$chromium" ]; then
	echo "Chromium not found (Debian package chromium, or set CHROMIUM): skipped"
	exit 0
fi
if ! command -v npm >/dev/null; then
	echo "npm not found (Debian package npm): skipped"
	exit 0
fi

# The command line built as the demo preset builds it, whatever this
# tree's compiler is.
demo=$root/build/demo
(cd "$root" && { [ -f "$demo/CMakeCache.txt" ] || cmake --preset demo >/dev/null; } &&
	cmake --build "$demo" --target tonerip demo_image tonerip_bench_image >/dev/null)

# npm ci again whenever the lock file is not the one installed from.
stamp=$here/node_modules/.installed-from-lock
if ! cmp -s "$here/package-lock.json" "$stamp" 2>/dev/null; then
	(cd "$here" && npm ci --ignore-scripts --no-audit --no-fund >/dev/null)
	cp "$here/package-lock.json" "$stamp"
fi

rm -rf "$work"
mkdir -p "$work"
"$demo/bench/tonerip_bench_image" "$work/full-disk.img" "$work/long-tone.img"

# Under a Windows user agent the page is held to tonerip.exe under wine,
# where the windows preset has built it.  TONERIP_BIG_SCP names a large
# SCP file whose memory figures are printed as well.
exe=$root/build/windows/tonerip.exe
extra=()
if [ -f "$exe" ] && command -v wine >/dev/null; then
	extra+=(--exe "$exe")
fi
if [ -n "${TONERIP_BIG_SCP:-}" ]; then
	extra+=(--big "$TONERIP_BIG_SCP")
fi

exec node "$here/browser_test.mjs" --page "$page" --checked "$checked" --work "$work" --chromium "$chromium" \
	--tonerip "$demo/tonerip" --demo "$demo/demo.img" --full "$work/full-disk.img" \
	--fixtures "$root/tests/fixtures" "${extra[@]}"
