#!/usr/bin/env bash
# Whole-library benchmark of -a and -c: a library of copies of the demo
# disk, each with a disk name of its own, exported with one
# `tonerip -a DIR lib` against `xargs -P 15 -n 1` starting `tonerip -X`
# once per disk in a folder of its own, and catalogued with one
# `tonerip -c lib` against `tonerip -l` run on each file.  Prints the
# medians, their ratios and the peak memory of the library runs.
#
#   bench/library.sh [disks] [repetitions]     (default 1000 and 5)
#
# BENCH_BUILD names the build directory (default build/bench) and
# BENCH_TMP the directory the library is written under (default: the
# system's).  TONERIP_THREADS, when set, is the library runs' thread count.
set -eu
export LC_ALL=C

disks=${1:-1000}
reps=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build/bench}
# The disk name: 12 bytes at this offset of the image.
name_offset=$((0x10C33))

say() { printf '%s\n' "$*"; }
die() { say "bench: $*" >&2; exit 1; }
for n in "$disks" "$reps"; do
	case $n in '' | *[!0-9]* | 0) die "counts must be positive numbers" ;; esac
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONERIP_TESTS=OFF -DTONERIP_BENCH=ON >/dev/null
cmake --build "$build" --target tonerip demo_image >/dev/null
tonerip=$build/tonerip

work=$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/tonerip-library.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/lib"
for ((i = 0; i < disks; i++)); do
	f=$(printf '%s/lib/disk%04d.img' "$work" "$i")
	cp "$build/demo.img" "$f"
	printf 'LIBRARY%05d' "$i" | dd of="$f" bs=1 seek=$name_offset conv=notrunc status=none
done

now_us() { local t=$EPOCHREALTIME; printf '%s' "${t/./}"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

time_library_export() {
	rm -rf "$work/out"
	local t0; t0=$(now_us)
	"$tonerip" -a "$work/out" "$work/lib" >/dev/null
	echo $(($(now_us) - t0))
}

# The folders are made before the clock starts; each run is a shell that
# enters its disk's folder and becomes tonerip.
time_xargs_export() {
	rm -rf "$work/each"
	mkdir "$work/each"
	for f in "$work"/lib/*.img; do mkdir "$work/each/${f##*/}"; done
	local t0; t0=$(now_us)
	printf '%s\n' "$work"/lib/*.img | xargs -P 15 -n 1 sh -c \
		'cd "$1/${2##*/}" && exec "$0" -X "$2" 11-48 >/dev/null' "$tonerip" "$work/each"
	echo $(($(now_us) - t0))
}

time_catalogue() {
	local t0; t0=$(now_us)
	"$tonerip" -c "$work/lib" >/dev/null
	echo $(($(now_us) - t0))
}

time_listings() {
	local t0; t0=$(now_us)
	printf '%s\n' "$work"/lib/*.img | xargs -n 1 "$tonerip" -l >/dev/null
	echo $(($(now_us) - t0))
}

ms() { awk -v u="$1" 'BEGIN { printf "%.1f", u / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }

a=() x=() c=() l=()
for ((r = 1; r <= reps; r++)); do
	a+=("$(time_library_export)")
	x+=("$(time_xargs_export)")
	c+=("$(time_catalogue)")
	l+=("$(time_listings)")
done
ma=$(printf '%s\n' "${a[@]}" | median)
mx=$(printf '%s\n' "${x[@]}" | median)
mc=$(printf '%s\n' "${c[@]}" | median)
ml=$(printf '%s\n' "${l[@]}" | median)
[ -f "$work/out/catalogue.tsv" ] || die "the library export wrote no catalogue"
[ "$(diff -r "$work/out" "$work/each" 2>&1 | grep -vc '^Only in .*out: catalogue.tsv$')" -eq 0 ] ||
	die "tonerip -a and tonerip -X per disk wrote different files"

say "$disks disks of $(du -sh "$work/out" | cut -f1) of WAV files, $reps repetitions, $(nproc) cores," \
	"threads: ${TONERIP_THREADS:-all}"
say "median tonerip -a:                  $(ms "$ma") ms"
say "median xargs -P 15 -n 1 tonerip -X: $(ms "$mx") ms   ratio $(ratio "$mx" "$ma")   (target >= 3)"
say "median tonerip -c:                  $(ms "$mc") ms"
say "median tonerip -l on each file:     $(ms "$ml") ms   ratio $(ratio "$ml" "$mc")   (target >= 10)"

# The peak memory of a library run is that of the threads' images and
# buffers, whatever the library's size: it is measured on the whole
# library and on a tenth of it.
if [ -x /usr/bin/time ]; then
	peak() { # what, paths...
		local what=$1; shift
		rm -rf "$work/out"
		/usr/bin/time -f %M -o "$work/rss" "$tonerip" "$what" "$@" >/dev/null 2>&1 || true
		cat "$work/rss"
	}
	tenth=("$work"/lib/disk??[0-9]0.img)
	say "peak memory of -a: $(peak -a "$work/out" "$work/lib") KiB for $disks disks," \
		"$(peak -a "$work/out" "${tenth[@]}") KiB for ${#tenth[@]}"
	say "peak memory of -c: $(peak -c "$work/lib") KiB for $disks disks," \
		"$(peak -c "${tenth[@]}") KiB for ${#tenth[@]}"
else
	say "peak memory: GNU time not found, skipped"
fi
