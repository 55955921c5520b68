// HFE and IMD files end to end: through the real binary, a container gives
// exactly what a raw image of the same disk gives (listing, progress and
// failure lines, exit status, every byte of every file), and a damaged one
// gives its one-line reason and the status of a failed run.
#include "container_encoder.hpp"
#include "export/damage_report.hpp"
#include "image/container/container.hpp"
#include "image/decode_image.hpp"
#include "image/disk_image.hpp"
#include "image/little_endian.hpp"
#include "image_builder.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, Bytes>;
using Codes = std::vector<std::uint16_t>;

constexpr int BANK_B = 1;
// The farthest an HFE track can lie: 65,535 blocks of 512 bytes, then a
// track of 65,535 bytes.
constexpr std::size_t LONGEST_CONTAINER = 65535 * 512 + 65535;
constexpr int SEGMENTS_IN_BANK_B = (FULL_DISK_BYTES - BANK_B_OFFSET) / SEGMENT_BYTES;

Codes ramp(std::size_t n, unsigned step)
{
	Codes c(n);
	for (std::size_t i = 0; i < n; i++)
		c[i] = static_cast<std::uint16_t>(i * step & 0xFFF);
	return c;
}

// A whole disk with something of everything the export does: both banks
// and rates, a subtone, an empty slot, two tones of one name, a name to be
// mended, points past the wave data and before the start, a tone running
// to the disk's last byte and one whose record points past it.
Bytes busy_disk()
{
	Bytes img = blank_image("S550", "CONTAINERS", FULL_DISK_BYTES);
	const ToneFields tones[] = {
		{.name = "PIANO", .segment_count = 2, .start_point = 3, .end_point = 20000, .loop_point = 9},
		{.name = "PIANO", .subtone = 1, .segment_count = 2},
		{.name = "PIANO",
		 .rate_flag = 1,
		 .segment_top = 2,
		 .segment_count = 1,
		 .end_point = 0xFFFFFF},
		{.name = "A/B C", .segment_top = 3, .segment_count = 1, .start_point = 40, .end_point = 10},
		{.segment_count = 0},
		{.name = "LAST", .wave_bank = BANK_B, .segment_top = SEGMENTS_IN_BANK_B - 1, .end_point = 5},
		{.name = "BEYOND", .wave_bank = BANK_B, .segment_top = SEGMENTS_IN_BANK_B, .end_point = 5},
	};
	for (int slot = 0; slot < static_cast<int>(std::size(tones)); slot++)
		set_tone(img, slot, tones[slot]);
	put_tone_samples(img, tones[0], ramp(2 * SEGMENT_SAMPLES, 7));
	put_tone_samples(img, tones[2], ramp(SEGMENT_SAMPLES, 13));
	put_tone_samples(img, tones[5], ramp(SEGMENT_SAMPLES, 3));
	return img;
}

struct Outcome {
	RunResult run;
	Files files;
};

// Runs the command lines one after the other in a fresh folder that holds
// the image under one name, and keeps what the last one left.
Outcome run_all(const Bytes &image, const std::vector<std::vector<std::string>> &lines)
{
	ScratchDir dir;
	write_file(dir.file("disk.img"), image);
	Outcome o{};
	for (const std::vector<std::string> &args : lines) {
		RunResult r = run_program(TONERIP_BINARY, args, RunOptions{.cwd = dir.path});
		o.run.out += r.out;
		o.run.err += r.err;
		o.run.status = o.run.status * 10 + r.status;
	}
	for (const std::string &name : dir.list())
		if (name != "disk.img")
			o.files[name] = read_file(dir.file(name));
	return o;
}

struct Container {
	const char *what;
	std::function<Bytes(const Bytes &)> encode;
};

const Container CONTAINERS[] = {
	{"HFE", [](const Bytes &raw) { return encode_hfe(raw); }},
	{"HFE, tracks turned, wrapped and skewed",
	 [](const Bytes &raw) {
		 return encode_hfe(
			 raw, {.side_bytes = 14000, .wrap_bytes = 600, .skew_step = 5, .rotate_bytes = 900});
	 }},
	{"HFE version 3, every cell twice",
	 [](const Bytes &raw) {
		 return encode_hfe(raw, {.signature = "HXCHFEV3",
					 .skew_step = 3,
					 .bit_rate = 500,
					 .doubled = true,
					 .opcodes = true});
	 }},
	{"SCP with jitter and drift, a sector damaged in one revolution",
	 [](const Bytes &raw) {
		 return encode_scp(raw, {.jitter = 0.10,
					 .drift = 0.03,
					 .faults = {{FAULT_DATA_CRC, 8, 0, 1}},
					 .faulty_revolution = 0});
	 }},
	{"IMD", [](const Bytes &raw) { return encode_imd(raw); }},
	{"IMD, uncompressed, with both maps and extra cylinders",
	 [](const Bytes &raw) {
		 return encode_imd(raw, {.extra_cylinders = 3,
					 .interleave = {9, 8, 7, 6, 5, 4, 3, 2, 1},
					 .compress = false,
					 .cylinder_map = true,
					 .head_map = true});
	 }},
};

void PrintTo(const Container &c, std::ostream *os)
{
	*os << c.what;
}

class SameAsRaw : public testing::TestWithParam<Container> {};

// Every mode and both naming rules: the listing, an export, the same again
// into the files it left (second names, then nothing), raw mode over them
// with -X, and a failure.
TEST_P(SameAsRaw, ListingExportsAndFailures)
{
	const std::vector<std::vector<std::string>> sessions[] = {
		{{"-l", "disk.img"}},
		{{"-x", "disk.img", "11-48"}, {"-x", "disk.img", "11-48"}, {"-x", "disk.img", "11-48"}},
		{{"-x", "disk.img", "11-48"}, {"-r", "-X", "disk.img", "11-48"}},
		{{"-X", "disk.img", "16", "17", "11"}},
	};
	Bytes raw = busy_disk();
	Bytes container = GetParam().encode(raw);
	for (const auto &lines : sessions) {
		Outcome want = run_all(raw, lines);
		Outcome got = run_all(container, lines);
		std::string command = testing::PrintToString(lines);
		EXPECT_EQ(got.run.out, want.run.out) << command;
		EXPECT_EQ(got.run.err, want.run.err) << command;
		EXPECT_EQ(got.run.status, want.run.status) << command;
		EXPECT_TRUE(got.files == want.files) << command;
	}
	// The raw runs themselves did what the disk asks: a sanity check that
	// the comparison is not between two empty runs.
	Outcome raw_export = run_all(raw, {{"-x", "disk.img", "11-48"}});
	EXPECT_EQ(raw_export.files.size(), 4u);
	EXPECT_EQ(raw_export.run.err, "tonerip: BEYOND.wav: wave data past the end of the image\n");
}

INSTANTIATE_TEST_SUITE_P(Containers, SameAsRaw, testing::ValuesIn(CONTAINERS));

// Sectors of a disk that a damaged container leaves zero.
struct Place {
	int cylinder;
	int head;
	int sector;
};

Bytes with_zeroed(Bytes raw, const std::vector<Place> &sectors)
{
	for (const Place &p : sectors) {
		std::size_t at = TRACK_BYTES * static_cast<std::size_t>(2 * p.cylinder + p.head) +
				 SECTOR_BYTES * static_cast<std::size_t>(p.sector - 1);
		std::fill_n(raw.begin() + static_cast<std::ptrdiff_t>(at), SECTOR_BYTES, 0);
	}
	return raw;
}

// Every sector of the tracks from cylinder, head on to the disk's end.
std::vector<Place> tracks_from(int cylinder, int head)
{
	std::vector<Place> places;
	for (int t = 2 * cylinder + head; t < DISK_TRACKS; t++)
		for (int s = 1; s <= TRACK_SECTORS; s++)
			places.push_back({t / 2, t % 2, s});
	return places;
}

// Sectors from first_sector on of each of the tracks, then every sector of
// the tracks from cylinder, head on.
std::vector<Place> cut_from(const std::vector<Place> &first_lost, int cylinder, int head)
{
	std::vector<Place> places;
	for (const Place &p : first_lost)
		for (int s = p.sector; s <= TRACK_SECTORS; s++)
			places.push_back({p.cylinder, p.head, s});
	std::vector<Place> rest = tracks_from(cylinder, head);
	places.insert(places.end(), rest.begin(), rest.end());
	return places;
}

// Where the files encode_* writes keep a track: the first byte of HFE
// track data of a cylinder, of an SCP track header.
std::size_t hfe_track_at(const Bytes &hfe, int cylinder)
{
	return read_le16(hfe,
			 HFE_FIRST_TRACK_ENTRY + HFE_TRACK_ENTRY_BYTES * static_cast<std::size_t>(cylinder)) *
	       std::size_t{512};
}

std::size_t scp_track_at(const Bytes &scp, int cylinder, int head)
{
	return read_le32(scp, 16 + 4 * static_cast<std::size_t>(2 * cylinder + head));
}

Bytes cut(Bytes file, std::size_t size)
{
	file.resize(size);
	return file;
}

// Disks with damage outside the signature and the directory.
// On busy_disk, tone 11 (samples 3 to 20,000 of two segments) starts at
// cylinder 8 head 0 sector 1 and its raw segments end at cylinder 11 head
// 1 sector 9, its end point in sector 5 of cylinder 11 head 0; tone 13
// fills cylinders 12 and 13; tone 14, which writes no sample, starts at
// cylinder 14 head 0; tone 16 (samples 0 to 5) at cylinder 78 head 0.
struct DamagedDisk {
	const char *what;
	std::function<Bytes(const Bytes &)> encode;
	std::vector<Place> zeroed; // what the decoder can only leave zero
	std::string listing_warning;
	std::string export_warnings; // of -x 11-16
	std::string raw_warnings;    // of -r -x 11-16
	// The files of the raw image that -x and -r -x do not write from the
	// container: of none of their sectors a byte was read.
	std::vector<std::string> unwritten = {};
	std::vector<std::string> raw_unwritten = {};
};

const DamagedDisk DAMAGED_DISKS[] = {
	{"HFE, a CRC error at the start of tone 11",
	 [](const Bytes &raw) {
		 return encode_hfe(raw, {.faults = {{FAULT_DATA_CRC, 8, 0, 1}}});
	 },
	 {},
	 "1 damaged sector: cylinder 8 head 0 sector 1: data CRC error",
	 "tone 11 (PIANO.wav): cylinder 8 head 0 sector 1: data CRC error",
	 "tone 11 (PIANO.wav): cylinder 8 head 0 sector 1: data CRC error"},
	{"HFE, a CRC error past the end point of tone 11",
	 [](const Bytes &raw) {
		 return encode_hfe(raw, {.faults = {{FAULT_DATA_CRC, 11, 1, 9}}});
	 },
	 {},
	 "1 damaged sector: cylinder 11 head 1 sector 9: data CRC error",
	 "",
	 "tone 11 (PIANO.wav): cylinder 11 head 1 sector 9: data CRC error"},
	{"IMD, two sectors of tone 13, one missing, one read with an error",
	 [](const Bytes &raw) {
		 return encode_imd(raw,
				   {.faults = {{FAULT_DROP, 12, 0, 2}, {FAULT_RECORD_TYPE, 13, 1, 4, 5}}});
	 },
	 {{12, 0, 2}},
	 "2 damaged sectors, the first cylinder 12 head 0 sector 2: missing",
	 "tone 13 (13PIANO.wav): cylinder 12 head 0 sector 2: missing and 1 more",
	 "tone 13 (13PIANO.wav): cylinder 12 head 0 sector 2: missing and 1 more"},
	{"IMD, tone 16 unavailable, tone 14's track in FM",
	 [](const Bytes &raw) {
		 return encode_imd(raw, {.faults = {{FAULT_RECORD_TYPE, 78, 0, 1, 0},
						    {FAULT_TRACK_MODE, 14, 0, 0, 1}}});
	 },
	 {{78, 0, 1},
	  {14, 0, 1},
	  {14, 0, 2},
	  {14, 0, 3},
	  {14, 0, 4},
	  {14, 0, 5},
	  {14, 0, 6},
	  {14, 0, 7},
	  {14, 0, 8},
	  {14, 0, 9}},
	 "10 damaged sectors, the first cylinder 14 head 0: FM track encoding is not supported (only MFM)",
	 "tone 16 (LAST.wav): not written: its one sector could not be read",
	 "tone 14 (A_B_C.wav): cylinder 14 head 0: FM track encoding is not supported (only MFM) and 8 "
	 "more\n"
	 "tonerip: disk.img: tone 16 (LAST.wav): cylinder 78 head 0 sector 1: data unavailable",
	 {"LAST.wav"}},
	{"SCP, a track missing outside every tone",
	 [](const Bytes &raw) {
		 return encode_scp(raw, {.revolutions = 1, .faults = {{FAULT_DROP_TRACK, 60, 1, 0}}});
	 },
	 {{60, 1, 1},
	  {60, 1, 2},
	  {60, 1, 3},
	  {60, 1, 4},
	  {60, 1, 5},
	  {60, 1, 6},
	  {60, 1, 7},
	  {60, 1, 8},
	  {60, 1, 9}},
	 "9 damaged sectors, the first cylinder 60 head 1: track missing",
	 "",
	 ""},
	{"HFE, a CRC error in the disk name",
	 [](const Bytes &raw) {
		 return encode_hfe(raw, {.faults = {{FAULT_DATA_CRC, 7, 0, 9}}});
	 },
	 {},
	 "1 damaged sector: cylinder 7 head 0 sector 9: data CRC error",
	 "",
	 ""},
	{"IMD without the sector of the disk name",
	 [](const Bytes &raw) {
		 return encode_imd(raw, {.faults = {{FAULT_DROP, 7, 0, 9}}});
	 },
	 {{7, 0, 9}},
	 "1 damaged sector: cylinder 7 head 0 sector 9: missing",
	 "",
	 ""},
	{"SCP, tone 11's first sector damaged in one revolution of two",
	 [](const Bytes &raw) {
		 return encode_scp(
			 raw, {.jitter = 0.1, .faults = {{FAULT_DATA_CRC, 8, 0, 1}}, .faulty_revolution = 1});
	 },
	 {},
	 "",
	 "",
	 ""},
};

void PrintTo(const DamagedDisk &d, std::ostream *os)
{
	*os << d.what;
}

class DamagedDiskRun : public testing::TestWithParam<DamagedDisk> {};

std::string said(const std::string &warnings)
{
	return warnings.empty() ? "" : "tonerip: disk.img: " + warnings + "\n";
}

// The listing is unchanged, with one warning line and status 0; every
// tone of which a sector was read is written, from the bytes as read and
// zeros where there are none, the others are not; each tone that uses a
// damaged sector gets its warning and makes the status 1.  The progress
// lines are those of the raw image: a tone not written has its line, as
// one past the end of a raw image has.
TEST_P(DamagedDiskRun, WritesEveryToneAndWarns)
{
	const DamagedDisk &d = GetParam();
	Bytes raw = busy_disk();
	Bytes container = d.encode(raw);
	Bytes as_read = with_zeroed(raw, d.zeroed);
	struct Command {
		std::vector<std::string> args;
		std::string warnings;
		int status;
		std::vector<std::string> unwritten;
	} commands[] = {
		{{"-l", "disk.img"}, d.listing_warning, 0, {}},
		{{"-x", "disk.img", "11-16"},
		 d.export_warnings,
		 d.export_warnings.empty() ? 0 : 1,
		 d.unwritten},
		{{"-r", "-x", "disk.img", "11-16"},
		 d.raw_warnings,
		 d.raw_warnings.empty() ? 0 : 1,
		 d.raw_unwritten},
	};
	for (const Command &c : commands) {
		Outcome want = run_all(as_read, {c.args});
		Outcome got = run_all(container, {c.args});
		std::string command = testing::PrintToString(c.args);
		EXPECT_EQ(want.run.err, "") << command;
		for (const std::string &name : c.unwritten)
			EXPECT_EQ(want.files.erase(name), 1u) << command << " " << name;
		EXPECT_EQ(got.run.out, want.run.out) << command;
		EXPECT_EQ(got.run.err, said(c.warnings)) << command;
		EXPECT_EQ(got.run.status, c.status) << command;
		EXPECT_TRUE(got.files == want.files) << command;
	}
}

INSTANTIATE_TEST_SUITE_P(Containers, DamagedDiskRun, testing::ValuesIn(DAMAGED_DISKS));

// Files cut short or holding fewer cylinders: read as far as they go, the
// sectors they do not hold lost.  Tone 16 lies at cylinder 78 head 0.
// The last segment of bank B, which tone 16 fills in raw mode, lies on
// cylinders 78 and 79; its samples 0 to 5 in cylinder 78 head 0 sector 1.
// Of none of its sectors read tone 16 is not written; of some, written
// with zeros for the rest.
const std::string TONE_16_CUT_AT_40 = "tone 16 (LAST.wav): not written: its one sector could not be read";
const std::string TONE_16_RAW_CUT_AT_40 =
	"tone 16 (LAST.wav): not written: none of its 36 sectors could be read";
const std::string TONE_16_RAW_CUT_AT_79 = "tone 16 (LAST.wav): cylinder 79 head 0: track missing and 17 more";
const std::vector<std::string> TONE_16_FILE = {"LAST.wav"};

const DamagedDisk CUT_DISKS[] = {
	{"HFE of 40 cylinders", [](const Bytes &raw) { return encode_hfe(raw, {.cylinders = 40}); },
	 tracks_from(40, 0), "720 damaged sectors, the first cylinder 40 head 0: track missing",
	 TONE_16_CUT_AT_40, TONE_16_RAW_CUT_AT_40, TONE_16_FILE, TONE_16_FILE},
	{"HFE of 79 cylinders", [](const Bytes &raw) { return encode_hfe(raw, {.cylinders = 79}); },
	 tracks_from(79, 0), "18 damaged sectors, the first cylinder 79 head 0: track missing", "",
	 TONE_16_RAW_CUT_AT_79},
	{"HFE cut at cylinder 50",
	 [](const Bytes &raw) {
		 Bytes hfe = encode_hfe(raw);
		 return cut(hfe, hfe_track_at(hfe, 50));
	 },
	 tracks_from(50, 0), "540 damaged sectors, the first cylinder 50 head 0: track missing",
	 TONE_16_CUT_AT_40, TONE_16_RAW_CUT_AT_40, TONE_16_FILE, TONE_16_FILE},
	// 4,000 bytes of track data: 1,024 cell bytes of side 0 and 976 of
	// side 1, 512 data bytes or so, which hold sector 1 of each.
	{"HFE cut within cylinder 78",
	 [](const Bytes &raw) {
		 Bytes hfe = encode_hfe(raw);
		 return cut(hfe, hfe_track_at(hfe, 78) + 4000);
	 },
	 cut_from({{78, 0, 2}, {78, 1, 2}}, 79, 0),
	 "34 damaged sectors, the first cylinder 78 head 0 sector 2: missing", "",
	 "tone 16 (LAST.wav): cylinder 78 head 0 sector 2: missing and 33 more"},
	{"IMD of 40 cylinders", [](const Bytes &raw) { return encode_imd(raw, {.cylinders = 40}); },
	 tracks_from(40, 0), "720 damaged sectors, the first cylinder 40 head 0: track missing",
	 TONE_16_CUT_AT_40, TONE_16_RAW_CUT_AT_40, TONE_16_FILE, TONE_16_FILE},
	{"IMD of 79 cylinders", [](const Bytes &raw) { return encode_imd(raw, {.cylinders = 79}); },
	 tracks_from(79, 0), "18 damaged sectors, the first cylinder 79 head 0: track missing", "",
	 TONE_16_RAW_CUT_AT_79},
	// The track header and maps, the record of sector 1 and part of that
	// of sector 3 (they are stored in the order 1, 3, 5, ...).
	{"IMD cut within cylinder 78",
	 [](const Bytes &raw) {
		 return cut(encode_imd(raw), encode_imd(raw, {.cylinders = 78}).size() + 1000);
	 },
	 cut_from({{78, 0, 2}}, 78, 1), "35 damaged sectors, the first cylinder 78 head 0 sector 2: missing",
	 "", "tone 16 (LAST.wav): cylinder 78 head 0 sector 2: missing and 34 more"},
	{"SCP of 40 cylinders",
	 [](const Bytes &raw) { return encode_scp(raw, {.revolutions = 1, .last_track = 79}); },
	 tracks_from(40, 0), "720 damaged sectors, the first cylinder 40 head 0: track missing",
	 TONE_16_CUT_AT_40, TONE_16_RAW_CUT_AT_40, TONE_16_FILE, TONE_16_FILE},
	{"SCP of 79 cylinders",
	 [](const Bytes &raw) { return encode_scp(raw, {.revolutions = 1, .last_track = 157}); },
	 tracks_from(79, 0), "18 damaged sectors, the first cylinder 79 head 0: track missing", "",
	 TONE_16_RAW_CUT_AT_79},
	{"SCP cut at cylinder 60 head 1",
	 [](const Bytes &raw) {
		 Bytes scp = encode_scp(raw, {.revolutions = 1});
		 return cut(scp, scp_track_at(scp, 60, 1));
	 },
	 tracks_from(60, 1), "351 damaged sectors, the first cylinder 60 head 1: track missing",
	 TONE_16_CUT_AT_40, TONE_16_RAW_CUT_AT_40, TONE_16_FILE, TONE_16_FILE},
	// The track header and 20,000 flux values, some 45,000 cells of the
	// turn's 100,000: sectors 1 to 4.
	{"SCP cut within cylinder 78 head 0",
	 [](const Bytes &raw) {
		 Bytes scp = encode_scp(raw, {.revolutions = 1});
		 return cut(scp, scp_track_at(scp, 78, 0) + 16 + 2 * 20000);
	 },
	 cut_from({{78, 0, 5}}, 78, 1), "32 damaged sectors, the first cylinder 78 head 0 sector 5: missing",
	 "", "tone 16 (LAST.wav): cylinder 78 head 0 sector 5: missing and 31 more"},
};

INSTANTIATE_TEST_SUITE_P(Cut, DamagedDiskRun, testing::ValuesIn(CUT_DISKS));

// The report beside the files of an export is what the command line says
// of the disk, byte for byte: -l's warning, then those of -x 11-48 (the
// busy disk's record past its end among them), with and without -r.
TEST_P(DamagedDiskRun, TheDamageReportIsTheCommandLinesWarnings)
{
	Bytes container = GetParam().encode(busy_disk());
	Result<DecodedImage> decoded = decode_image_file(container);
	ASSERT_TRUE(decoded.ok());
	DiskReading reading = read_disk(decoded.value().image);
	ASSERT_TRUE(reading.dir.has_value());
	ExportDisk disk{decoded.value().image, decoded.value().damage, *reading.dir};
	for (bool raw : {false, true}) {
		std::vector<std::string> x = {"-x", "disk.img", "11-48"};
		if (raw)
			x.insert(x.begin(), "-r");
		std::string said =
			run_all(container, {{"-l", "disk.img"}}).run.err + run_all(container, {x}).run.err;
		EXPECT_EQ(damage_report("tonerip", "disk.img", disk, ExportSwitches{.raw_mode = raw}), said)
			<< "raw " << raw;
	}
}

struct Damaged {
	const char *what;
	std::function<Bytes()> build;
	std::string reason;
};

// Damage where the kind signature (cylinder 0 head 0 sector 1), the disk
// name (cylinder 7 head 0 sector 9) or the directory (cylinder 7 head 1,
// sectors 1 to 8) lie, and files that cannot be read at all.
const Damaged DAMAGED[] = {
	{"HFE with a data CRC error in the directory",
	 [] {
		 return encode_hfe(busy_disk(), {.faults = {{FAULT_DATA_CRC, 7, 1, 3}}});
	 },
	 "cylinder 7 head 1 sector 3: data CRC error"},
	{"HFE whose sides carry each other's IDs",
	 [] {
		 return encode_hfe(busy_disk(), {.faults = {{FAULT_ID_CYLINDER, 0, 0, 1, 1}}});
	 },
	 "cylinder 0 head 0: sector 1 has the ID of cylinder 1 head 0"},
	{"HFE of encoding 255 without an MFM sector",
	 [] { return encode_hfe(busy_disk(), {.encoding = 255, .side_bytes = 0}); },
	 "HFE track encoding 255: no track holds an ISO/IBM MFM sector"},
	{"IMD without the sector of the directory's last records",
	 [] {
		 return encode_imd(busy_disk(), {.faults = {{FAULT_DROP, 7, 1, 8}}});
	 },
	 "cylinder 7 head 1 sector 8: missing"},
	{"SCP without its first track",
	 [] {
		 return encode_scp(busy_disk(), {.revolutions = 1, .faults = {{FAULT_DROP_TRACK, 0, 0, 0}}});
	 },
	 "cylinder 0 head 0: track missing (1,431 of the 1,440 sectors read)"},
	{"IMD of 7 cylinders", [] { return encode_imd(busy_disk(), {.cylinders = 7}); },
	 "cylinder 7 head 1: track missing"},
	{"IMD signature alone",
	 [] {
		 return Bytes{'I', 'M', 'D', ' '};
	 },
	 "IMD file truncated in its comment (no 0x1A after it)"},
	{"a container longer than any HFE file can be",
	 [] {
		 Bytes b{'I', 'M', 'D', ' ', 0x1A};
		 b.resize(LONGEST_CONTAINER + 1);
		 return b;
	 },
	 "too large for an HFE or IMD file of a double-density disk"},
};

void PrintTo(const Damaged &d, std::ostream *os)
{
	*os << d.what;
}

class DamagedContainer : public testing::TestWithParam<Damaged> {};

// The listing ends with status 2, an export with 1; both say why on
// standard error, naming the file, and neither prints or writes anything.
TEST_P(DamagedContainer, IsNamedAndRefused)
{
	const Damaged &d = GetParam();
	ScratchDir dir;
	write_file(dir.file("disk.hfe"), d.build());
	std::string said = "tonerip: disk.hfe: " + d.reason + "\n";

	RunResult r = run_program(TONERIP_BINARY, {"-l", "disk.hfe"}, RunOptions{.cwd = dir.path});
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, said);
	EXPECT_EQ(r.status, 2);
	r = run_program(TONERIP_BINARY, {"-x", "disk.hfe", "11-48"}, RunOptions{.cwd = dir.path});
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, said);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(dir.list(), std::vector<std::string>{"disk.hfe"});
}

INSTANTIATE_TEST_SUITE_P(Containers, DamagedContainer, testing::ValuesIn(DAMAGED));

} // namespace

namespace {

// An endless stream that starts like a container is refused once one byte
// more than the largest such file has come, from a pipe as from a file.
TEST(ContainerSize, AnEndlessPipeIsRefused)
{
	SKIP_WITHOUT(FULL_DEVICE);
	ScratchDir dir;
	RunResult r = run_shell("yes 'IMD ' | " + program_command(TONERIP_BINARY) + " -l /dev/stdin",
				RunOptions{.cwd = dir.path});
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, "tonerip: /dev/stdin: too large for an HFE or IMD file of a double-density disk\n");
	EXPECT_EQ(r.status, 2);
}

} // namespace
