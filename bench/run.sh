#!/usr/bin/env bash
# Whole-process benchmark of the export: times `tonerip -r -x disk 11-48`
# (32 files, about 14 MB of WAV data) against `cp` of ready-made files of
# the same sizes, alternating in one run, and the same with -X over a
# complete export against cp over the same files; reports the median
# ratios, the peak memory and the instructions per output byte under
# callgrind.
#
#   bench/run.sh [repetitions]      (default 11)
#
# BENCH_BUILD names the build directory (default build/bench), BENCH_TMP
# the directory the files are written under (default: the system's),
# BENCH_CMAKE_ARGS adds configure options (for a build directory of its own),
# and BENCH_OPTIONS adds options to every export, e.g. -s (the files cp
# copies are then made with them too).
set -eu
export LC_ALL=C # a dot in EPOCHREALTIME and in printf's numbers

reps=${1:-11}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build/bench}
build_type=RelWithDebInfo

say() { printf '%s\n' "$*"; }
die() { say "bench: $*" >&2; exit 1; }

case $reps in
'' | *[!0-9]* | 0) die "repetitions must be a positive number" ;;
esac

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=$build_type -DTONERIP_TESTS=OFF \
	-DTONERIP_BENCH=ON ${BENCH_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target tonerip tonerip_bench_image tonerip_bench_containers >/dev/null
tonerip=$build/tonerip
read -r -a opts <<<"${BENCH_OPTIONS:-}"

work=$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/tonerip-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/ready" "$work/export" "$work/copy"
"$build/bench/tonerip_bench_image" "$work/disk.img" "$work/long.img"
"$build/bench/tonerip_bench_containers" encode "$work/disk.img" "$work/disk.hfe" "$work/disk.imd"

# The files cp copies are the export's own output, so both sides write
# exactly the same names and bytes.
(cd "$work/ready" && "$tonerip" -r "${opts[@]}" -X ../disk.img 11-48 >/dev/null) ||
	die "the export failed"
ready=("$work"/ready/*.wav)
files=${#ready[@]}
bytes=$(cat "${ready[@]}" | wc -c)
[ "$files" -eq 32 ] || die "expected 32 files, got $files"

# Microseconds since the epoch, from the shell itself: no process is
# started to read the clock, so neither side pays for it.
now_us() { local t=$EPOCHREALTIME; printf '%s' "${t/./}"; }

# Both sides write new files into a new, empty folder each time.
fresh_folder() { # name
	rm -rf "${work:?}/$1"
	mkdir "$work/$1"
}

# The folder is made ready before the clock starts: empty, or holding a
# complete export, over which -X replaces every file and cp writes over
# each of them.
ready_folder() { # name, new|filled
	fresh_folder "$1"
	if [ "$2" = filled ]; then cp "${ready[@]}" "$work/$1/"; fi
}

time_export() { # new|filled, the option: -x or -X
	ready_folder export "$1"
	cd "$work/export"
	local t0; t0=$(now_us)
	"$tonerip" -r "${opts[@]}" "$2" ../disk.img 11-48 >/dev/null
	local t1; t1=$(now_us)
	cd "$work"
	echo $((t1 - t0))
}

time_copy() { # new|filled
	ready_folder copy "$1"
	local t0; t0=$(now_us)
	cp "${ready[@]}" "$work/copy/"
	local t1; t1=$(now_us)
	echo $((t1 - t0))
}

# Starting a process at all, for scale: neither writes a file.
time_startup() { # command...
	local t0; t0=$(now_us)
	"$@" >/dev/null
	local t1; t1=$(now_us)
	echo $((t1 - t0))
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

say "tonerip export benchmark"
say "  build:  $build ($build_type)"
say "  output: $files files, $bytes bytes, written under $work"
say "  each repetition times tonerip -r ${opts[*]:+${opts[*]} }-x disk.img 11-48 and cp of the same files,"
say "  each into a new folder, then -X and cp over a complete export;"
say "  the order alternates from one repetition to the next"
say ""
say "   rep   tonerip ms        cp ms    ratio"

time_export new -x >/dev/null # warm-up: binary, image and directories in the cache
time_copy new >/dev/null
ratios=() exports=() copies=() starts=() cp_starts=() replace_ratios=()
for ((r = 1; r <= reps; r++)); do
	if ((r % 2)); then
		e=$(time_export new -x) c=$(time_copy new)
	else
		c=$(time_copy new) e=$(time_export new -x)
	fi
	ratio=$(awk -v e="$e" -v c="$c" 'BEGIN { printf "%.3f", e / c }')
	printf '%6d %12.3f %12.3f %8s\n' "$r" "$(awk -v u="$e" 'BEGIN { print u / 1000 }')" \
		"$(awk -v u="$c" 'BEGIN { print u / 1000 }')" "$ratio"
	ratios+=("$ratio") exports+=("$e") copies+=("$c")
	if ((r % 2)); then
		e=$(time_export filled -X) c=$(time_copy filled)
	else
		c=$(time_copy filled) e=$(time_export filled -X)
	fi
	replace_ratios+=("$(awk -v e="$e" -v c="$c" 'BEGIN { printf "%.3f", e / c }')")
	starts+=("$(time_startup "$tonerip" -h)") cp_starts+=("$(time_startup cp --version)")
done
med_ratio=$(printf '%s\n' "${ratios[@]}" | median)
med_export=$(printf '%s\n' "${exports[@]}" | median)
med_copy=$(printf '%s\n' "${copies[@]}" | median)
say ""
printf 'median wall time: tonerip %.3f ms, cp %.3f ms\n' \
	"$(awk -v u="$med_export" 'BEGIN { print u / 1000 }')" "$(awk -v u="$med_copy" 'BEGIN { print u / 1000 }')"
printf 'median ratio tonerip / cp: %.3f   (target <= 1.15)\n' "$med_ratio"
printf 'median ratio over a complete export, tonerip -X / cp: %.3f   (target <= 1.25)\n' \
	"$(printf '%s\n' "${replace_ratios[@]}" | median)"
printf 'for scale, a bare process start: tonerip -h %.3f ms, cp --version %.3f ms\n' \
	"$(printf '%s\n' "${starts[@]}" | median | awk '{ print $1 / 1000 }')" \
	"$(printf '%s\n' "${cp_starts[@]}" | median | awk '{ print $1 / 1000 }')"

# Peak resident memory of the whole process, from the kernel's account of
# the child (GNU time's %M, in KiB).
say ""
peak_kib() { # directory, arguments...
	local dir=$1; shift
	rm -f "$dir"/*.wav
	(cd "$dir" && /usr/bin/time -f %M -o "$work/rss" "$tonerip" "$@" >/dev/null 2>&1) || true
	cat "$work/rss"
}
if [ -x /usr/bin/time ]; then
	long_bytes=$(wc -c <"$work/long.img")
	bound_kib=$(((long_bytes + 2 * 1024 * 1024) / 1024))
	say "peak resident memory (max RSS):"
	say "  tonerip -h, the process alone:      $(peak_kib "$work/export" -h) KiB"
	say "  the full disk, 32 tones:            $(peak_kib "$work/export" -r "${opts[@]}" -X ../disk.img 11-48) KiB" \
		"  (target < 3072 KiB)"
	say "  one tone of 255 segments:           $(peak_kib "$work/export" -r -X ../long.img 11) KiB" \
		"  (target <= the $long_bytes-byte image + 2 MiB = $bound_kib KiB)"
	say "  the full disk from its HFE file:    $(peak_kib "$work/export" -r -X ../disk.hfe 11-48) KiB"
	say "  the full disk from its IMD file:    $(peak_kib "$work/export" -r -X ../disk.imd 11-48) KiB"
else
	say "peak resident memory: /usr/bin/time (GNU time) not found, skipped"
fi

# The containers: decoding alone, in the process that times it, and the
# whole export from each against the raw image's.
say ""
for kind in hfe imd; do
	printf 'decode: '
	"$build/bench/tonerip_bench_containers" decode "$work/disk.$kind" 101
done
# The demo disk as real floppy tools write it: one decode timed as many
# times as the export (the median counts; target for a flux file of the
# whole disk: at most 100 ms), and the peak memory of a listing against
# its bound, the file's size and 16 MiB.
fixtures=$root/tests/fixtures
# A listing of a flux file against cat of the same file, alternating, the
# file in the cache: what the listing adds to reading the file is its
# decode (target: at most 3 times cat).
# The listing decodes the tracks on the machine's threads; on one thread,
# for scale, it is timed too.
threads=${TONERIP_THREADS:-$(nproc 2>/dev/null || echo 1)}
time_flux_listing() { # file
	local r t0 t1 lists=() ones=() cats=()
	cat "$1" >/dev/null
	for ((r = 1; r <= reps; r++)); do
		t0=$(now_us); "$tonerip" -l "$1" >/dev/null; t1=$(now_us); lists+=($((t1 - t0)))
		t0=$(now_us); cat "$1" >/dev/null; t1=$(now_us); cats+=($((t1 - t0)))
		t0=$(now_us); TONERIP_THREADS=1 "$tonerip" -l "$1" >/dev/null; t1=$(now_us); ones+=($((t1 - t0)))
	done
	local l c o
	l=$(printf '%s\n' "${lists[@]}" | median) c=$(printf '%s\n' "${cats[@]}" | median)
	o=$(printf '%s\n' "${ones[@]}" | median)
	printf '  median wall time of tonerip -l: %.3f ms, cat: %.3f ms, ratio %.2f   (target <= 3)\n' \
		"$(awk -v u="$l" 'BEGIN { print u / 1000 }')" "$(awk -v u="$c" 'BEGIN { print u / 1000 }')" \
		"$(awk -v l="$l" -v c="$c" 'BEGIN { print l / c }')"
	printf '  (threads wanted: %s; on one thread: %.3f ms)\n' "$threads" "$(awk -v u="$o" 'BEGIN { print u / 1000 }')"
}
for xz in "$fixtures"/*.xz; do
	case $xz in *.tar.xz) continue ;; esac # the KryoFlux set, below
	name=$(basename "$xz" .xz)
	xz -dc "$xz" >"$work/$name"
	printf 'decode: '
	"$build/bench/tonerip_bench_containers" decode "$work/$name" "$reps" || true
	if [ -x /usr/bin/time ]; then
		size=$(wc -c <"$work/$name")
		say "  peak memory of tonerip -l: $(peak_kib "$work/export" -l "../$name") KiB" \
			"(bound: the file + 16 MiB = $(((size + 16 * 1024 * 1024) / 1024)) KiB)"
	fi
	case $name in *.scp) time_flux_listing "$work/$name" ;; esac
	rm -f "$work/$name"
done
# The KryoFlux stream set, named by one of its files: its decode timed 11
# times (target: a median of at most 100 ms), the peak memory of a
# listing against the set's size and 16 MiB, and the listing's wall time.
for tar in "$fixtures"/*.tar.xz; do
	name=$(basename "$tar" .tar.xz)
	mkdir "$work/$name"
	tar -xJf "$tar" -C "$work/$name"
	member=$(cd "$work/$name" && ls | head -n 1)
	printf 'decode: '
	"$build/bench/tonerip_bench_containers" decode "$work/$name/$member" 11 || true
	if [ -x /usr/bin/time ]; then
		size=$(cat "$work/$name"/* | wc -c)
		say "  peak memory of tonerip -l: $(peak_kib "$work/export" -l "../$name/$member") KiB" \
			"(bound: the set + 16 MiB = $(((size + 16 * 1024 * 1024) / 1024)) KiB)"
	fi
	times=() ones=()
	for ((r = 1; r <= reps; r++)); do
		times+=("$(time_startup "$tonerip" -l "$work/$name/$member")")
		ones+=("$(TONERIP_THREADS=1 time_startup "$tonerip" -l "$work/$name/$member")")
	done
	printf '  median wall time of tonerip -l: %.3f ms   (target <= 25 ms)\n' \
		"$(printf '%s\n' "${times[@]}" | median | awk '{ print $1 / 1000 }')"
	printf '  (threads wanted: %s; on one thread: %.3f ms)\n' "$threads" \
		"$(printf '%s\n' "${ones[@]}" | median | awk '{ print $1 / 1000 }')"
	rm -rf "${work:?}/$name"
done
# An endless stream through a pipe that starts like a flux file: refused
# once the kind's limit and one byte have come, its memory within the
# limit and 16 MiB.
if [ -x /usr/bin/time ]; then
	(cd "$work/export" && yes SCP | /usr/bin/time -f %M -o "$work/rss" "$tonerip" -l /dev/stdin \
		>/dev/null 2>&1) || true
	say "peak memory of tonerip -l on an endless SCP stream through a pipe: $(cat "$work/rss") KiB" \
		"(bound: 256 MiB + 16 MiB = $(((256 + 16) * 1024)) KiB)"
fi
# How many sectors the flux decoder recovers as the timing gets worse,
# and from a drive of 360 rpm.
"$build/bench/tonerip_bench_containers" pll "$work/disk.img"
time_container_export() { # kind
	fresh_folder export
	cd "$work/export"
	local t0; t0=$(now_us)
	"$tonerip" -r "${opts[@]}" -x "../disk.$1" 11-48 >/dev/null
	local t1; t1=$(now_us)
	cd "$work"
	echo $((t1 - t0))
}
for kind in hfe imd; do
	times=()
	for ((r = 1; r <= reps; r++)); do
		times+=("$(time_container_export "$kind")")
	done
	printf 'median export from the %s file: %.3f ms (raw image: %.3f ms)\n' "$kind" \
		"$(printf '%s\n' "${times[@]}" | median | awk '{ print $1 / 1000 }')" \
		"$(awk -v u="$med_export" 'BEGIN { print u / 1000 }')"
done

# Instructions counted by callgrind are the same on a busy machine and an
# idle one; they cover the whole user-space process, start-up included.
say ""
if command -v valgrind >/dev/null; then
	rm -f "$work"/export/*.wav
	(cd "$work/export" && valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
		"$tonerip" -r "${opts[@]}" -X ../disk.img 11-48 >/dev/null 2>"$work/valgrind.log") ||
		die "callgrind run failed; see $work/valgrind.log"
	ir=$(awk '/^(summary|totals):/ { print $2; exit }' "$work/callgrind.out")
	printf 'callgrind: %d instructions for %d output bytes = %.2f per byte   (target <= 6)\n' \
		"$ir" "$bytes" "$(awk -v i="$ir" -v b="$bytes" 'BEGIN { print i / b }')"
else
	say "callgrind: valgrind not found, skipped"
fi
