#!/usr/bin/env bash
# The mutation check: do the fuzzers and the tests see wrong content, not
# only crashes?  Each fault of the table below is planted in turn in a
# scratch copy of the tree; both fuzz targets then run for a bounded time
# from the merged corpus of an earlier fuzz/run.sh (or from the seeds),
# and the whole test suite runs.  One row per fault says who caught it,
# and how many seconds the fuzzers took.  Every fault must be caught by
# the fuzzers and by the tests; the script fails otherwise.
#
#   fuzz/mutants.sh                 60 seconds per target and fault
#   MUTANT_SECONDS=120 fuzz/mutants.sh
#
# It takes about half an hour on two cores, so it is not part of CI.  The
# scratch copy and its two build trees live in build/mutants.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${MUTANT_SECONDS:-60}
work=$root/build/mutants
copy=$work/tree

# Each fault: its name, the file, a text in it, and what the fault puts
# there instead.
names=() files=() olds=() news=()
fault() { names+=("$1"); files+=("$2"); olds+=("$3"); news+=("$4"); }
fault "one bit lost in odd samples" src/image/sample12.cpp \
	'ODD_NIBBLE = 0x00F00000' 'ODD_NIBBLE = 0x00E00000'
fault "15/30 kHz swapped" src/export/tone_export.cpp \
	'? RATE_15K : RATE_30K' '? RATE_30K : RATE_15K'
fault "/ no longer replaced in names" src/export/tone_export.cpp \
	"c == ' ' || c == '/' ||" "c == ' ' ||"
fault "exit status always 0" src/export/tone_export.cpp \
	'return failed != 0 ? 1 : 0;' 'return 0;'
fault "-X writes over a file without cutting it" src/export/tone_export.cpp \
	'int err = remove_entry(name.c_str());' \
	'if (std::FILE *f = std::fopen(name.c_str(), "r+b")) return UniqueFile(f); int err = 0;'
fault "the second file name never used" src/export/tone_export.cpp \
	'if (!path_taken(second.c_str()))' 'if (false)'
fault "a failed file not removed" src/export/tone_export.cpp \
	'std::remove(name.c_str());' '(void)name;'
fault "the last two bytes not written" src/export/tone_export.cpp \
	'std::fwrite(block, 1, bytes, out) != bytes' \
	'std::fwrite(block, 1, bytes - (i + count == span.end ? 2 : 0), out) != bytes - (i + count == span.end ? 2 : 0)'

say() { printf '%s\n' "$*"; }

# Replaces the first occurrence of a fixed text; fails when it is not there,
# so that a fault which no longer applies to the code is never counted.
plant() {
	python3 - "$1" "$2" "$3" <<'EOF'
import sys
path, old, new = sys.argv[1:]
text = open(path).read()
if old not in text:
    sys.exit(f"{path}: the text of the fault is not there: {old}")
open(path, "w").write(text.replace(old, new, 1))
EOF
}

build_fuzz() { cmake --build --preset fuzz >/dev/null; }
build_tests() { cmake --build --preset default >/dev/null; }

# Runs one target from the corpus for the bounded time; prints the seconds
# it took to fail, or nothing when it passed.
fuzz_catch() {
	local target=$1 max_len=$2 corpus=$work/corpus/$1 log=$work/fuzz_$1.log
	rm -rf "$corpus" "$work/artifacts"
	mkdir -p "$corpus" "$work/artifacts"
	local from=$root/build/fuzz/merged/$target
	[ -d "$from" ] || from=$copy/build/fuzz/fuzz/seeds/$target
	cp "$from"/* "$corpus"/
	local start=$SECONDS status=0
	"$copy/build/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
		-max_len="$max_len" -dict="$copy/fuzz/$target.dict" -close_fd_mask=1 \
		-artifact_prefix="$work/artifacts/" "$corpus" </dev/null >"$log" 2>&1 || status=$?
	if [ "$status" -ne 0 ]; then
		echo $((SECONDS - start))
	fi
}

tests_catch() {
	(cd "$copy" && build_tests && ctest --preset default >"$work/tests.log" 2>&1) && return 1
	return 0
}

rm -rf "$copy"
mkdir -p "$copy"
git ls-files -z | xargs -0 cp --parents -t "$copy"
cd "$copy"

say "== the unchanged tree first: both targets and the tests must pass"
cmake --preset fuzz >/dev/null
cmake --preset default >/dev/null
build_fuzz
[ -z "$(seconds=10 fuzz_catch image 2100000)" ] || { say "fuzz_image fails without a fault"; exit 1; }
[ -z "$(seconds=10 fuzz_catch command_line 512)" ] || { say "fuzz_command_line fails without a fault"; exit 1; }
if tests_catch; then
	say "the tests fail without a fault"
	exit 1
fi

rows=()
missed=0
for k in "${!names[@]}"; do
	name=${names[$k]} file=${files[$k]} old=${olds[$k]} new=${news[$k]}
	say "== $name"
	cp "$file" "$work/original"
	plant "$file" "$old" "$new"
	build_fuzz
	image=$(fuzz_catch image 2100000)
	command_line=$(fuzz_catch command_line 512)
	tests=no
	tests_catch && tests=yes
	cp "$work/original" "$file"

	fuzzers="no"
	if [ -n "$image" ] || [ -n "$command_line" ]; then
		fuzzers="yes (image ${image:-no}${image:+ s}, command line ${command_line:-no}${command_line:+ s})"
	else
		missed=1
	fi
	[ "$tests" = yes ] || missed=1
	rows+=("| $name | $fuzzers | $tests |")
done
build_fuzz

say ""
say "| planted fault | caught by the fuzzers | caught by the tests |"
say "|---|---|---|"
printf '%s\n' "${rows[@]}"
exit $missed
