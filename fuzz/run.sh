#!/usr/bin/env bash
# Builds the fuzz preset and runs each libFuzzer target (core, container,
# files, command_line) for a bounded time over its generated seeds, then
# merges what it found into a small corpus under build/fuzz/merged, which
# always holds every seed as well.  Fails on any crash, leak, timeout,
# sanitizer report or failed check against the reference; the input that
# did it is kept under build/fuzz/artifacts and shown as a hex dump, to
# become a regression test.  The targets work in a folder on /dev/shm when there is
# one, so file work costs little.
#
#   fuzz/run.sh                      45 seconds per target
#   FUZZ_SECONDS=600 fuzz/run.sh
#   FUZZ_TARGETS="core container" fuzz/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-45}
targets=${FUZZ_TARGETS:-core container files command_line}
build=$root/build/fuzz
# The core target takes up to a whole disk (its render budget keeps the
# work small).  The container target's input is 8 control bytes and the
# raw image of the tracks it encodes: three tracks are plenty, and a short
# input encodes fast.  The files target keeps to small images: the seed in
# bank B reaches past 405,504 bytes.
core_max_len=737280
container_max_len=13832
files_max_len=420000
command_line_max_len=512
# The memory each target may take, in MB.  The container decoders keep to
# their input plus 16 MiB; under the sanitizers the target takes some
# hundreds of MB, so a decoder that keeps copies or decodes the same bytes
# without bound passes the limit within a minute.
core_rss=2048
container_rss=1024
files_rss=2048
command_line_rss=2048
# The dictionary of each target, if any.
core_dict=image.dict
container_dict=
files_dict=image.dict
command_line_dict=command_line.dict

cmake --preset fuzz
cmake --build --preset fuzz

artifacts=$build/artifacts
rm -rf "$artifacts"
mkdir -p "$artifacts"
summary=()
for target in $targets; do
	# A fresh working corpus each time: the seeds come from the build.
	corpus=$build/corpus/$target
	rm -rf "$corpus"
	mkdir -p "$corpus"
	max_len_var=${target}_max_len
	rss_var=${target}_rss
	dict_var=${target}_dict
	dict=()
	[ -z "${!dict_var}" ] || dict=(-dict="$root/fuzz/${!dict_var}")
	log=$build/fuzz_$target.log
	echo "== fuzz_$target for ${seconds}s"
	status=0
	# The targets chdir into a scratch directory, so every path is absolute;
	# stdin is /dev/null so that nothing can wait on it.
	"$build/fuzz/fuzz_$target" \
		-max_total_time="$seconds" -timeout=20 -rss_limit_mb="${!rss_var}" \
		-max_len="${!max_len_var}" "${dict[@]}" \
		-close_fd_mask=1 -print_final_stats=1 \
		-artifact_prefix="$artifacts/${target}-" \
		"$corpus" "$build/fuzz/seeds/$target" </dev/null >"$log" 2>&1 || status=$?
	if [ "$status" -ne 0 ] || grep -q -e '^SUMMARY: ' -e 'runtime error:' "$log"; then
		tail -n 60 "$log"
		for a in "$artifacts/${target}-"*; do
			[ -e "$a" ] || continue
			echo "-- $a"
			od -A d -t x1 "$a" | head -n 40
		done
		echo "fuzz_$target FAILED (status $status)"
		exit 1
	fi
	done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1)
	runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
	# What the run found, kept small: what adds coverage, and every seed
	# whatever its coverage.  A merge by coverage keeps one input per set
	# of edges, but some seeds are worth their bytes, not their edges: an
	# IMD sector compressed to 0xE5 takes the same branches as one
	# compressed to 0x00, and only the first shows a decoder that fills
	# it with zeros.
	merged=$build/merged/$target
	rm -rf "$merged"
	mkdir -p "$merged"
	"$build/fuzz/fuzz_$target" -merge=1 -max_len="${!max_len_var}" -close_fd_mask=1 \
		"$merged" "$corpus" "$build/fuzz/seeds/$target" </dev/null >"$log.merge" 2>&1 ||
		{ tail -n 20 "$log.merge"; echo "merging the fuzz_$target corpus FAILED"; exit 1; }
	cp "$build/fuzz/seeds/$target"/* "$merged"/
	summary+=("fuzz_$target: $runs runs in ${seconds}s, $(ls "$merged" | wc -l) inputs merged; $(echo "$done_line" | sed "s/.*DONE *//")")
done
printf '%s\n' "${summary[@]}"
