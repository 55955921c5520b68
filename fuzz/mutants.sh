#!/usr/bin/env bash
# The mutation check: do the fuzzers and the tests see wrong content, not
# only crashes?  Each fault of the table below is planted in turn in a
# scratch copy of the tree; the fuzz targets then run side by side for a
# bounded time from the merged corpus of an earlier fuzz/run.sh (or from
# the seeds), and the whole test suite runs.  One row per fault says which
# targets caught it and after how many seconds.  Every fault must be
# caught by some fuzz target (by the one its row names, where it names
# one) and by the tests.  A fault whose text is no longer in its file is
# not planted: its row says so, and counts as missed.  The table is
# printed in every case; the script fails unless every row was caught.
#
#   fuzz/mutants.sh                 60 seconds per target and fault
#   MUTANT_SECONDS=120 fuzz/mutants.sh
#   MUTANTS="9 10" fuzz/mutants.sh  only those rows of the table (from 1)
#   MUTANT_TARGETS=container fuzz/mutants.sh   only those fuzz targets
#   MUTANT_JOBS=2 fuzz/mutants.sh   jobs of the builds and the tests (4)
#
# It takes about three minutes a fault, so it is not part of CI.  The
# scratch copy and its two build trees live in build/mutants (or
# build/mutants-<rows> for a choice of rows, so that several can run at
# once).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${MUTANT_SECONDS:-60}
only=${MUTANTS:-}
work=$root/build/mutants${only:+-${only// /-}}
copy=$work/tree
read -r -a targets <<<"${MUTANT_TARGETS:-core container files command_line}"
declare -A max_len=([core]=737280 [container]=13832 [files]=420000 [command_line]=512)
declare -A rss=([core]=2048 [container]=1024 [files]=2048 [command_line]=2048)
declare -A dict=([core]=image.dict [container]= [files]=image.dict [command_line]=command_line.dict)

# Each fault: its name, the file, a text in it, what the fault puts there
# instead, and optionally the fuzz target that must be among those that
# catch it.
names=() files=() olds=() news=() needs=()
fault() { names+=("$1"); files+=("$2"); olds+=("$3"); news+=("$4"); needs+=("${5:-}"); }
fault "one bit lost in odd samples" src/image/sample12.cpp \
	'ODD_NIBBLE = 0x00F00000' 'ODD_NIBBLE = 0x00E00000'
fault "15/30 kHz swapped" src/export/tone_export.cpp \
	'? RATE_15K : RATE_30K' '? RATE_30K : RATE_15K'
fault "/ no longer replaced in names" src/export/tone_export.cpp \
	"c == ' ' || c == '/' ||" "c == ' ' ||"
fault "exit status always 0" src/cli/extraction.cpp \
	'return failed != 0 ? 1 : 0;' 'return 0;'
fault "-X replaces another tone's file of the same run" src/cli/extraction.cpp \
	'return writer == NOT_WRITTEN || writer == slot;' 'return true;'
fault "the second file name never used" src/export/export_names.cpp \
	'if (is_free(names.second))' 'if (false)'
fault "the last two bytes not written" src/export/tone_wav.cpp \
	'std::span<const std::uint8_t>(block.data(), 2 * static_cast<std::size_t>(count)));' \
	'std::span<const std::uint8_t>(block.data(), 2 * static_cast<std::size_t>(count) - (i + count == span.end ? 2 : 0)));'
fault "atomic write: a failed file's temporary left behind" src/cli/output_file.cpp \
	$'} else if (err != 0) {\n\t\tstd::remove(out.temporary_name.c_str());' $'} else if (err != 0) {\n\t\t(void)0;'
fault "atomic write: the rename into place never replaces" src/cli/output_file.cpp \
	'err = move(out.temporary_name.c_str(), name.c_str(), replace);' \
	'err = move(out.temporary_name.c_str(), name.c_str(), Replace::NEVER);'
fault "-s: the loop's end one sample late" src/export/smpl_chunk.cpp \
	'info.loop_end = static_cast<std::uint32_t>(loop_end - 1 - first);' \
	'info.loop_end = static_cast<std::uint32_t>(loop_end - first);'
fault "MFM bit order: the bytes of a group of four reversed" src/image/container/mfm.cpp \
	'out[j + k] = static_cast<std::uint8_t>(data >> (BITS * (GROUP - 1 - k)));' \
	'out[j + k] = static_cast<std::uint8_t>(data >> (BITS * k));'
fault "HFE: the side interleave of 256-byte blocks swapped" src/image/container/hfe.cpp \
	'std::size_t at = 2 * j + static_cast<std::size_t>(head) * SIDE_CHUNK_BYTES;' \
	'std::size_t at = 2 * j + static_cast<std::size_t>(1 - head) * SIDE_CHUNK_BYTES;'
fault "MFM: the data CRC not checked" src/image/container/mfm_track.cpp \
	'keep(data_crc == 0 ? COPY_GOOD : COPY_DATA_CRC);' 'keep(COPY_GOOD);'
fault "IMD: a compressed sector filled with the wrong byte" src/image/container/imd.cpp \
	'c.bytes.fill(data[0]);' 'c.bytes.fill(0);' container
fault "IMD: the sector numbering map ignored" src/image/container/imd.cpp \
	't.numbers[i], t.size_code,' 'static_cast<int>(i) + 1, t.size_code,'
fault "IMD: the map flags swapped" src/image/container/imd.cpp \
	'std::size_t cylinder_map = (h[HEAD_AT] & CYLINDER_MAP_FLAG) != 0 ? count : 0;' \
	'std::size_t cylinder_map = (h[HEAD_AT] & HEAD_MAP_FLAG) != 0 ? count : 0;'
fault "SCP: a revolution's offset taken from the file start" src/image/container/scp.cpp \
	'std::size_t flux_at = track_at + read_le32(file, rev_at + FLUX_OFFSET_AT);' \
	'std::size_t flux_at = read_le32(file, rev_at + FLUX_OFFSET_AT);'
fault "HFE: the track list held to the whole file, not what follows its start" src/image/container/hfe.cpp \
	'tracks = std::min(tracks, (file.size() - list_at) / TRACK_ENTRY_BYTES);' \
	'tracks = std::min(tracks, file.size() / TRACK_ENTRY_BYTES);'
fault "the tone directory's last sectors may be damaged" src/image/disk_damage.cpp \
	'{DIRECTORY_OFFSET, TONE_SLOTS *TONE_RECORD_BYTES},' '{DIRECTORY_OFFSET, TONE_SLOTS / 2 * TONE_RECORD_BYTES},' files
fault "the disk name's sector vital again" src/image/disk_damage.cpp \
	$'\t{0, HEAD_BYTES},\n' $'\t{0, HEAD_BYTES},\n\t{DISK_NAME_OFFSET, DISK_NAME_BYTES},\n' files
fault "a refused flux file counts its damaged sectors as read" src/image/disk_damage.cpp \
	'grouped(DISK_SECTORS - static_cast<int>(damage.size()))' 'grouped(static_cast<int>(damage.size()))' files
# The faults that the tests caught and the container target once did not.
fault "MFM: an ID that fails its CRC read as good" src/image/container/mfm_track.cpp \
	$'if (id_crc != 0) {\n\t\tkeep(COPY_ID_CRC);' $'if (id_crc != 0 && false) {\n\t\tkeep(COPY_ID_CRC);' container
fault "layout: two good copies that differ not flagged" src/image/container/layout.cpp \
	'} else if (c->bytes != first_good->bytes) {' '} else if (false) {' container
fault "SCP: the last revolution searched in place of the first" src/image/container/scp.cpp \
	'held.flux = revolution_flux(file, track_at, 0);' \
	'held.flux = revolution_flux(file, track_at, file[REVOLUTIONS_AT] - 1u);' container
fault "IMD: records taken as 512 bytes whatever the size code" src/image/container/imd.cpp \
	$'std::size_t sector_bytes = SIZE_CODE_UNIT << t.size_code;\n\tfor (std::size_t i = 0; i < t.numbers.size(); i++) {\n\t\tstd::size_t record_at' \
	$'std::size_t sector_bytes = SECTOR_BYTES;\n\tfor (std::size_t i = 0; i < t.numbers.size(); i++) {\n\t\tstd::size_t record_at' container
fault "HFE: a track's last block taken as whole" src/image/container/hfe.cpp \
	'std::size_t side_bytes = read_le16(file, entry + 2) / 2;' \
	'std::size_t side_bytes = (read_le16(file, entry + 2) / 2 + SIDE_CHUNK_BYTES - 1) / SIDE_CHUNK_BYTES * SIDE_CHUNK_BYTES;' container
# The layout step.
fault "layout: three copies read with errors give the first, not their majority" src/image/container/layout.cpp \
	'constexpr std::size_t MAJORITY_COPIES = 3;' 'constexpr std::size_t MAJORITY_COPIES = 4;' container
fault "layout: a tie of the majority goes to the later copy" src/image/container/layout.cpp \
	'if (votes[c->bytes[i]] > votes[best])' 'if (votes[c->bytes[i]] >= votes[best])' container
fault "layout: a good copy with weak cells taken as sound" src/image/container/layout.cpp \
	'return c.state == COPY_GOOD && !c.weak;' 'return c.state == COPY_GOOD;' container
fault "layout: the reason of the first copy, not of the one read furthest" src/image/container/layout.cpp \
	'if (v > best.verdict)' 'if (best.verdict == VERDICT_MISSING)' container
fault "layout: a copy with another track's ID taken as this track's" src/image/container/layout.cpp \
	'c.cylinder != track_cylinder || c.head != track_head)' 'false)' container
fault "layout: the copies of a track the file does not hold laid out" src/image/container/layout.cpp \
	$'if (track.held)\n\t\t\tr = judge(' $'if (true)\n\t\t\tr = judge(' container
# The memory and time budget.
fault "budget: every copy of a sector kept" src/image/container/layout.cpp \
	'KeepVerdict v = keep_verdict(read, k, copy);' 'KeepVerdict v{Keep::ADD};' container
fault "budget: a shared offset decoded again for every track" src/image/container/scp.cpp \
	'if (decoded.places == revolution_places(file, track_at) &&' 'if (false &&' container
# The KryoFlux decoder.
fault "KryoFlux: Flux2 loses its high byte" src/image/container/kryoflux_stream.cpp \
	'ticks = static_cast<std::uint32_t>(code) << 8 | file[w.at + 1];' 'ticks = file[w.at + 1];' container
fault "KryoFlux: the sample clock of KFInfo ignored" src/image/container/kryoflux_stream.cpp \
	'stream.sample_clock = clock;' '(void)clock;' container
fault "KryoFlux: Nop codes left out of the stream position" src/image/container/kryoflux_stream.cpp \
	'w.position += static_cast<std::uint32_t>(bytes);' \
	'w.position += code >= NOP1 && code <= NOP3 ? 0 : static_cast<std::uint32_t>(bytes);' container
fault "KryoFlux: the stream position counts the bytes of out-of-band blocks" src/image/container/kryoflux_stream.cpp \
	'		w.at = payload_at + size;' \
	$'		w.at = payload_at + size;\n\t\tw.position += static_cast<std::uint32_t>(OOB_HEADER_BYTES + size);' container
fault "KryoFlux: Nop2 and Nop3 taken as one byte" src/image/container/kryoflux_stream.cpp \
	'bytes = static_cast<std::size_t>(code - NOP1) + 1;' 'bytes = 1;' container
fault "KryoFlux: the heads of a set's files swapped" src/image/container/kryoflux.cpp \
	'int head = static_cast<int>(t) % DISK_HEADS;' 'int head = 1 - static_cast<int>(t) % DISK_HEADS;' container

say() { printf '%s\n' "$*"; }

# Replaces the first occurrence of a fixed text.  When the text is not
# there it says so, leaves the file as it is and returns 1, so that a fault
# which no longer applies to the code is never counted as caught.
plant() {
	python3 - "$1" "$2" "$3" <<'EOF'
import sys
path, old, new = sys.argv[1:]
try:
    text = open(path).read()
except OSError as e:
    print(f"{path}: {e.strerror}")
    sys.exit(1)
if old not in text:
    print(f"{path}: the text of the fault is not there: {old}")
    sys.exit(1)
open(path, "w").write(text.replace(old, new, 1))
EOF
}

jobs=${MUTANT_JOBS:-4}
build_fuzz() { cmake --build --preset fuzz -j"$jobs" >"$work/build_fuzz.log" 2>&1; }
build_tests() { cmake --build --preset default -j"$jobs" >"$work/build_tests.log" 2>&1; }

# Runs one target from the corpus for the bounded time; prints the seconds
# it took to fail, or nothing when it passed.
fuzz_catch() {
	local target=$1 corpus=$work/corpus/$1 log=$work/fuzz_$1.log
	rm -rf "$corpus" "$work/artifacts/$target"
	mkdir -p "$corpus" "$work/artifacts/$target"
	# The seeds always, whatever an earlier merge kept of them.
	cp "$copy/build/fuzz/fuzz/seeds/$target"/* "$corpus"/
	local merged=$root/build/fuzz/merged/$target
	[ ! -d "$merged" ] || cp "$merged"/* "$corpus"/
	local with_dict=()
	[ -z "${dict[$target]}" ] || with_dict=(-dict="$copy/fuzz/${dict[$target]}")
	local start=$SECONDS status=0
	"$copy/build/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb="${rss[$target]}" \
		-max_len="${max_len[$target]}" "${with_dict[@]}" -close_fd_mask=1 \
		-artifact_prefix="$work/artifacts/$target/" "$corpus" </dev/null >"$log" 2>&1 || status=$?
	if [ "$status" -ne 0 ]; then
		echo $((SECONDS - start))
	fi
}

# The targets side by side; one word per target: its seconds, or -.
fuzz_all() {
	local t
	for t in "${targets[@]}"; do
		(r=$(fuzz_catch "$t"); echo "${r:--}" >"$work/caught_$t") &
	done
	wait
	for t in "${targets[@]}"; do
		cat "$work/caught_$t"
	done
}

tests_catch() {
	(cd "$copy" && build_tests && ctest --preset default -j"$jobs" >"$work/tests.log" 2>&1) && return 1
	return 0
}

rm -rf "$copy"
mkdir -p "$copy"
git ls-files -z | xargs -0 cp --parents -t "$copy"
cd "$copy"

say "== the unchanged tree first: every target and the tests must pass"
cmake --preset fuzz >/dev/null
cmake --preset default >/dev/null
build_fuzz || { tail -n 30 "$work/build_fuzz.log"; say "the fuzz targets do not build"; exit 1; }
if [ "$(seconds=10 fuzz_all | tr -d '\n-')" != "" ]; then
	say "a fuzz target fails without a fault"
	exit 1
fi
if tests_catch; then
	say "the tests fail without a fault"
	exit 1
fi

rows=()
missed=0
for k in "${!names[@]}"; do
	if [ -n "$only" ] && ! [[ " $only " == *" $((k + 1)) "* ]]; then
		continue
	fi
	name=${names[$k]} file=${files[$k]} old=${olds[$k]} new=${news[$k]} need=${needs[$k]}
	say "== $name"
	cp "$file" "$work/original"
	if ! plant "$file" "$old" "$new"; then
		rows+=("| $((k + 1)) | $name | not planted: the text is not in $file | - |")
		missed=1
		say "${rows[-1]}"
		continue
	fi
	# A fault that does not compile proves nothing: it counts as missed.
	caught=()
	tests=no
	if build_fuzz; then
		mapfile -t caught < <(fuzz_all)
		if tests_catch; then
			tests=yes
		fi
	fi
	cp "$work/original" "$file"

	by=()
	needed_seen=no
	for i in "${!caught[@]}"; do
		[ "${caught[$i]}" = - ] && continue
		by+=("${targets[$i]} ${caught[$i]} s")
		[ "${targets[$i]}" != "$need" ] || needed_seen=yes
	done
	if [ ${#caught[@]} -eq 0 ]; then
		fuzzers="not built: see build/mutants*/build_fuzz.log"
		missed=1
	elif [ ${#by[@]} -eq 0 ]; then
		fuzzers=no
		missed=1
	else
		fuzzers="yes ($(printf '%s, ' "${by[@]}" | sed 's/, $//'))"
	fi
	if [ -n "$need" ] && [ "$needed_seen" = no ] && [ ${#by[@]} -ne 0 ]; then
		fuzzers="$fuzzers, but not by $need"
		missed=1
	fi
	[ "$tests" = yes ] || missed=1
	rows+=("| $((k + 1)) | $name | $fuzzers | $tests |")
	say "${rows[-1]}"
done
build_fuzz || true

say ""
say "| | planted fault | caught by the fuzz targets (seconds) | caught by the tests |"
say "|---|---|---|---|"
printf '%s\n' "${rows[@]}"
exit $missed
