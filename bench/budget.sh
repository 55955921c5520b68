#!/usr/bin/env bash
# The memory and time budget of the container decoders on hostile files:
# lists each file that tonerip_bench_hostile writes with `tonerip -l`
# under /usr/bin/time, prints its size, peak memory and time, and fails
# when the peak passes the budget: the bytes read (all members of a set)
# plus 16 MiB.  Times are printed, not held to anything: they depend on
# the machine.
#
#   bench/budget.sh TONERIP GENERATOR [DIR]
#
# GENERATOR is tonerip_bench_hostile; DIR, where the files go, is a fresh
# temporary one by default.  BUDGET_REPORT_ONLY=1 prints the figures
# without failing (for measuring an older build).
set -eu
export LC_ALL=C

say() { printf '%s\n' "$*"; }
die() { say "budget: $*" >&2; exit 1; }

[ $# -ge 2 ] || die "usage: budget.sh TONERIP GENERATOR [DIR]"
tonerip=$1
generator=$2
[ -x /usr/bin/time ] || { say "budget: skipped: no /usr/bin/time"; exit 0; }
if [ $# -ge 3 ]; then
	work=$3
	mkdir -p "$work"
else
	work=$(mktemp -d "${TMPDIR:-/tmp}/tonerip-budget.XXXXXX")
	trap 'rm -rf "$work"' EXIT
fi
"$generator" "$work" || die "the generator failed"

budget_kib=$((16 * 1024))
failed=0
printf '%-22s %12s %12s %12s %8s %6s\n' input "bytes read" "peak KiB" "budget KiB" seconds status
check() {
	local name=$1 path=$2 bytes=$3
	local out status peak seconds limit
	out=$(/usr/bin/time -f '%M %e' "$tonerip" -l "$path" 2>&1 >/dev/null) && status=0 || status=$?
	read -r peak seconds <<<"$(tail -n 1 <<<"$out")"
	limit=$((bytes / 1024 + budget_kib))
	printf '%-22s %12s %12s %12s %8s %6s\n' "$name" "$bytes" "$peak" "$limit" "$seconds" "$status"
	if [ "$peak" -gt "$limit" ]; then
		say "budget: $name: peak $peak KiB is past $limit KiB" >&2
		failed=1
	fi
}

size() { stat -c %s "$1"; }
sum_sizes() {
	local total=0 f
	for f in "$@"; do total=$((total + $(size "$f"))); done
	say "$total"
}

check "dense HFE" "$work/dense.hfe" "$(size "$work/dense.hfe")"
check "weak HFE v3" "$work/weak.hfe" "$(size "$work/weak.hfe")"
check "dense SCP" "$work/dense.scp" "$(size "$work/dense.scp")"
check "160 KryoFlux links" "$work/links/d00.0.raw" "$(sum_sizes "$work"/links/*.raw)"
check "4 Flux1 streams" "$work/flux1/f00.0.raw" "$(sum_sizes "$work"/flux1/*.raw)"
check "1-tick SCP" "$work/ticks.scp" "$(size "$work/ticks.scp")"
check "silent SCP" "$work/silent.scp" "$(size "$work/silent.scp")"

if [ "$failed" -ne 0 ] && [ "${BUDGET_REPORT_ONLY:-0}" != 1 ]; then
	exit 1
fi
say "budget: every input within its memory budget"
