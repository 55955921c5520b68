#!/usr/bin/env bash
# Runs the end-to-end suite with every run of the program under valgrind
# memcheck: no invalid access and no leak on any path, the failure paths
# included.  Uses the default build (valgrind and the sanitizers do not mix).
#
#   tests/valgrind.sh [build dir]      default: build/default
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/default}")
logs=$build/valgrind
# A run that valgrind faults exits with this status, which no test expects.
fault_status=99

cmake --build "$build"
rm -rf "$logs"
mkdir -p "$logs"

# The shell of a test script is followed into the program it starts; the
# system tools it calls on the way are not ours to check (python3, which
# may be a shell script of a version manager, makes a socket).  A run
# made as another user through setpriv goes unchecked: setpriv becomes
# the next program in the same process, whose log the new user could not
# open.  The FAT file system of a test is mounted and unmounted by its
# FUSE tools as they are: fusermount is set-user-ID, which valgrind cannot
# run, and under it the mount would be left behind.
export TONERIP_TEST_WRAPPER="valgrind --tool=memcheck --error-exitcode=$fault_status \
 --leak-check=full --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
 --trace-children=yes \
 --trace-children-skip=*/mkdir,*/rmdir,*/rm,*/cat,*/cp,*/ln,*/chmod,*/mkfifo,*/id,*/python3*,*/setpriv,*/fusefat,*/fusermount*,*/mkfs.fat \
 --vgdb=no --log-file=$logs/%p.log"

status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=$?

# The logs of every run: a fault there fails the job even where a test
# did not look at the exit status.
# A log without a summary belongs to a shell's child that went on into a
# skipped tool, or to a run under a file size limit smaller than the log;
# a fault in such a run still shows in its exit status.
bad=$(grep -l -E 'ERROR SUMMARY: [1-9]' "$logs"/*.log || true)
runs=$(grep -l 'ERROR SUMMARY:' "$logs"/*.log | wc -l)
if [ -n "$bad" ]; then
	for f in $bad; do
		echo "== $f"
		cat "$f"
	done
	status=1
fi
echo "valgrind: $runs runs under memcheck, $(echo -n "$bad" | grep -c . || true) with errors"
exit "$status"
