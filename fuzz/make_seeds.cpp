// Writes the seed corpora of the fuzz targets, built at build time from
// the test image builder so that no binary corpus lives in the sources.
//
//   make_fuzz_seeds <dir>   writes <dir>/core/*, <dir>/container/*,
//                           <dir>/files/* and <dir>/command_line/*
#include "container_encoder.hpp"
#include "image/disk_image.hpp"
#include "image_builder.hpp"
#include "kryoflux_encoder.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr std::size_t NAME_LENGTH_END = DISK_NAME_OFFSET + DISK_NAME_BYTES;
constexpr std::uint32_t MAX_POINT = 0xFFFFFF;
constexpr int MAX_BYTE = 255;
constexpr int LAST_SLOT = TONE_SLOTS - 1;

struct Seed {
	const char *name;
	DiskImageBytes bytes;
};

std::vector<std::uint16_t> ramp(std::size_t n)
{
	std::vector<std::uint16_t> codes(n);
	for (std::size_t i = 0; i < n; i++)
		codes[i] = static_cast<std::uint16_t>(i * 37 & 0xFFF);
	return codes;
}

// A tone with data, a subtone, an empty slot and a tone whose end point
// lies before its start: the common paths of one export.
DiskImageBytes everyday_disk(const char *signature)
{
	DiskImageBytes img = blank_image(signature, "SEED DISK 01");
	ToneFields piano{.name = "PIANO", .segment_count = 1, .start_point = 2, .end_point = 40};
	ToneFields sub{.name = "PIANO", .subtone = 1, .segment_count = 1};
	ToneFields back{.name = "BACK",
			.rate_flag = 1,
			.segment_top = 1,
			.segment_count = 1,
			.start_point = 30,
			.end_point = 10};
	set_tone(img, 0, piano);
	set_tone(img, 1, sub);
	set_tone(img, 3, back);
	put_tone_samples(img, piano, ramp(64));
	cover_tone(img, back);
	return img;
}

// Names that test the file-name rule: a zero byte, separators, blanks,
// control characters and the top byte value.
DiskImageBytes odd_names_disk()
{
	DiskImageBytes img = blank_image("S-50", std::string("NUL\0NAME", 8));
	const std::string names[] = {
		std::string("\0ABC", 4), "A/B\\C", "        ", "\x01\x1f\x7f\xff", "PIANO", "PIANO", "PIANO",
		std::string("AB \0", 4)};
	int slot = 0;
	for (const std::string &n : names) {
		ToneFields t{.name = n, .segment_count = 1, .end_point = 4};
		set_tone(img, slot++, t);
	}
	cover_tone(img, ToneFields{.segment_count = 1});
	return img;
}

// Points and segment fields at their extremes.
DiskImageBytes extremes_disk()
{
	DiskImageBytes img = blank_image("S330", "EXTREMES");
	set_tone(img, 0, {.name = "ALL", .segment_count = 2, .start_point = 0, .end_point = MAX_POINT});
	set_tone(img, 1,
		 {.name = "FAR", .segment_count = 1, .start_point = MAX_POINT, .end_point = MAX_POINT});
	set_tone(img, 2, {.name = "TOP", .wave_bank = 1, .segment_top = MAX_BYTE, .segment_count = MAX_BYTE});
	set_tone(img, LAST_SLOT,
		 {.name = "LAST",
		  .rate_flag = 2,
		  .segment_top = 1,
		  .segment_count = 1,
		  .end_point = SEGMENT_SAMPLES});
	cover_tone(img, ToneFields{.segment_count = 2});
	return img;
}

// One tone in bank B, which begins far into the disk.
DiskImageBytes bank_b_disk()
{
	DiskImageBytes img = blank_image("S550", "BANK B");
	ToneFields t{.name = "STRINGS", .wave_bank = 1, .segment_count = 1, .end_point = 100};
	set_tone(img, 0, t);
	put_tone_samples(img, t, ramp(100));
	return img;
}

// Keys and loop modes at and past their ends, with loop points before,
// at and behind the span: what -s makes of them.
DiskImageBytes loops_disk()
{
	DiskImageBytes img = blank_image("S550", "LOOPS");
	const ToneFields tones[] = {
		{.name = "FWD", .original_key = 69, .start_point = 10, .end_point = 90, .loop_point = 40},
		{.name = "ALT",
		 .original_key = 127,
		 .start_point = 10,
		 .end_point = 90,
		 .loop_point = 10,
		 .loop_mode = 1},
		{.name = "ONE", .original_key = 128, .end_point = 90, .loop_point = 40, .loop_mode = 2},
		{.name = "REV", .original_key = 255, .end_point = 90, .loop_point = 40, .loop_mode = 3},
		{.name = "ODD", .start_point = 10, .end_point = 90, .loop_point = 40, .loop_mode = 200},
		{.name = "EARLY", .start_point = 10, .end_point = 90, .loop_point = 9},
		{.name = "LAST", .start_point = 10, .end_point = 90, .loop_point = 89, .loop_mode = 1},
		{.name = "FAR", .end_point = 12289, .loop_point = 100},
	};
	int slot = 0;
	for (const ToneFields &t : tones)
		set_tone(img, slot++, t);
	put_tone_samples(img, tones[0], ramp(100));
	cover_tone(img, tones[0]);
	return img;
}

DiskImageBytes truncated(std::size_t size)
{
	DiskImageBytes img = everyday_disk("S550");
	img.resize(size);
	return img;
}

// Raw images, for the core target and the files target.
std::vector<Seed> raw_seeds()
{
	return {
		{"s550_everyday", everyday_disk("S550")},
		{"s50_everyday", everyday_disk("S-50")},
		{"s330_everyday", everyday_disk("S330")},
		{"w30_everyday", everyday_disk("W-30")},
		{"odd_names", odd_names_disk()},
		{"extremes", extremes_disk()},
		{"bank_b", bank_b_disk()},
		{"loops", loops_disk()},
		{"cut_in_name", truncated(NAME_LENGTH_END - 1)},
		{"cut_after_name", truncated(NAME_LENGTH_END)},
		{"cut_in_directory", truncated(DIRECTORY_END - 1)},
		{"cut_after_directory", truncated(DIRECTORY_END)},
		{"head_only", truncated(HEAD_BYTES)},
		{"unknown_kind", blank_image("S-55", "", HEAD_BYTES)},
	};
}

// An ImageDisk sector record of data read with a CRC error.
constexpr int IMD_DATA_ERROR = 5;

DiskImageBytes damaged_imd(SectorFault fault)
{
	return encode_imd(everyday_disk("S550"), {.faults = {fault}});
}

// An ImageDisk file cut three quarters into the cylinder's two tracks.
DiskImageBytes cut_imd(int cylinder)
{
	DiskImageBytes before = encode_imd(everyday_disk("S550"), {.cylinders = cylinder});
	DiskImageBytes whole = encode_imd(everyday_disk("S550"), {.cylinders = cylinder + 1});
	whole.resize(before.size() + (whole.size() - before.size()) * 3 / 4);
	return whole;
}

// Containers, for the files target: the refusals and warnings of a
// container end to end.
std::vector<Seed> container_file_seeds()
{
	return {
		// The everyday disk in both containers; the HFE one is the whole
		// 2 MB of cells, of which a shorter max_len keeps the first tracks.
		{"hfe_everyday", encode_hfe(everyday_disk("S550"))},
		{"imd_everyday", encode_imd(everyday_disk("S550"))},
		// HFE version 3 with its opcodes; a flux file
		// of the first 16 tracks (signature, name and directory, and the
		// first tones' data; the rest of the disk missing); and an HFE
		// file whose tone sector and a sector of nothing are damaged.
		{"hfe3_everyday",
		 encode_hfe(everyday_disk("S550"), {.signature = "HXCHFEV3", .opcodes = true})},
		{"scp_first_tracks",
		 encode_scp(everyday_disk("S550"), {.revolutions = 1, .jitter = 0.1, .last_track = 17})},
		{"hfe_damaged", encode_hfe(everyday_disk("S550"),
					   {.faults = {{FAULT_DATA_CRC, 8, 0, 1}, {FAULT_DROP, 40, 1, 3}}})},
		// Damage in and just beside the sectors that hold the kind, the
		// disk name and the tone directory, which refuse a disk or do not:
		// an ImageDisk file keeps them small.
		{"imd_kind_damaged", damaged_imd({FAULT_RECORD_TYPE, 0, 0, 1, IMD_DATA_ERROR})},
		{"imd_beside_kind", damaged_imd({FAULT_RECORD_TYPE, 0, 0, 2, IMD_DATA_ERROR})},
		{"imd_name_damaged", damaged_imd({FAULT_DROP, 7, 0, 9})},
		{"imd_before_name", damaged_imd({FAULT_DROP, 7, 0, 8})},
		{"imd_directory_damaged", damaged_imd({FAULT_RECORD_TYPE, 7, 1, 1, IMD_DATA_ERROR})},
		{"imd_directory_end_damaged", damaged_imd({FAULT_DROP, 7, 1, 8})},
		{"imd_after_directory", damaged_imd({FAULT_DROP, 7, 1, 9})},
		// ImageDisk files that end early: within the tone directory's
		// track, after it, and after cylinder 40.
		{"imd_cut_in_directory", cut_imd(7)},
		{"imd_cut_after_directory", cut_imd(8)},
		{"imd_40_cylinders", encode_imd(everyday_disk("S550"), {.cylinders = 40})},
		// A flux file of two tracks, its first sector lost: refused, with
		// the count of the sectors read.
		{"scp_kind_lost",
		 encode_scp(everyday_disk("S550"),
			    {.revolutions = 1, .faults = {{FAULT_DROP, 0, 0, 1}}, .last_track = 1})},
	};
}

// The container target's control bytes (see container_target.cpp): the
// encoding, its options, an amount, the damage, the track and sector of
// it, and a position.
constexpr std::uint8_t UNWRAPPED = 0x80;
constexpr int ENCODINGS = 4;
constexpr int DAMAGE_KINDS = 8;
constexpr std::uint8_t BAD_CRC = 3, SECOND_COPY = 6;
constexpr std::uint8_t SCP_ONE_TURN_FAULTY = 0x40;

// The start of the everyday disk, three tracks: the container target
// encodes only the tracks its input covers, so that it runs fast.
constexpr std::size_t CONTAINER_SEED_BYTES = 2 * 4608 + 100;

std::vector<Seed> container_seeds()
{
	std::vector<Seed> seeds;
	DiskImageBytes raw = everyday_disk("S550");
	raw.resize(CONTAINER_SEED_BYTES);
	// A sector of one byte that is not zero, as a freshly formatted disk
	// holds: ImageDisk stores it compressed.
	constexpr std::uint8_t FORMAT_FILL = 0xE5;
	std::fill_n(raw.begin() + 2 * 512, 512, FORMAT_FILL);
	for (int e = 0; e < ENCODINGS; e++) {
		for (int d = 0; d < DAMAGE_KINDS; d++) {
			DiskImageBytes in = {static_cast<std::uint8_t>(e),
					     static_cast<std::uint8_t>(0x0F * d),
					     static_cast<std::uint8_t>(37 * d + e),
					     static_cast<std::uint8_t>(d),
					     static_cast<std::uint8_t>(5 * d + 3),
					     static_cast<std::uint8_t>(d),
					     0x80,
					     static_cast<std::uint8_t>(d * 50)};
			in.insert(in.end(), raw.begin(), raw.end());
			seeds.push_back({nullptr, in});
		}
	}
	// A second copy that is the same, one that differs, and a good one
	// behind a bad first copy, in each kind that has room for them; and
	// a flux file whose sector is bad in its first turn or in its last.
	auto with_control = [&](std::initializer_list<std::uint8_t> control) {
		DiskImageBytes in(control);
		in.insert(in.end(), raw.begin(), raw.end());
		seeds.push_back({nullptr, in});
	};
	for (std::uint8_t e : {0, 1, 2})
		for (std::uint8_t where : {0x00, 0x01})
			with_control({e, 0, 0, SECOND_COPY, 1, 4, where, 0x20});
	with_control({0, 0, 0, SECOND_COPY, 0, 2, 0x00, 0x00});
	for (std::uint8_t where : {0, 1})
		with_control({3, SCP_ONE_TURN_FAULTY, 0, BAD_CRC, 0, 6, 0, where});
	// The flux as KryoFlux stream sets: plain; with stream-info blocks,
	// Nops and late indexes; with a clock twice the board's; without a
	// KFInfo block; with a sector bad in one turn; with a stream cut.
	constexpr std::uint8_t KRYOFLUX = 0x07, KF_BUSY = 0x38, KF_FAST = 0x40, NO_KFINFO = 0x80;
	constexpr std::uint8_t TRUNCATED = 4, NEAR_END = 0x80;
	with_control({KRYOFLUX, 0, 0x35, 0, 0, 0, 0, 0});
	with_control({KRYOFLUX | KF_BUSY, 0x11, 0x35, 0, 0, 0, 0, 0});
	with_control({KRYOFLUX | KF_FAST, 0x20, 0, BAD_CRC, 1, 3, 0, 0});
	with_control({KRYOFLUX, NO_KFINFO, 0, 0, 0, 0, 0, 0});
	with_control({KRYOFLUX, SCP_ONE_TURN_FAULTY, 0, BAD_CRC, 0, 2, 0, 1});
	with_control({KRYOFLUX, 0x20, 0, TRUNCATED, 1, 0, 0x90, 0});
	with_control({KRYOFLUX | KF_FAST, 0x20, 0, TRUNCATED, 0, NEAR_END, 0, 0x40});
	// Lists of sector copies for the layout mode, five bytes a copy (see
	// container_target.cpp): three copies read with errors that differ
	// (a majority), two (the first), a good one among bad ones, two good
	// ones that differ, a good one with weak cells, a copy with the ID of
	// another track and one of sector 12; on the four tracks, held or not.
	constexpr std::uint8_t LAYOUT = 0xC0;
	constexpr std::uint8_t DATA_CRC = 4, DATA_ERROR = 5, GOOD = 6, NO_DATA = 1, WRONG_SIZE = 0x32;
	const std::vector<std::vector<std::uint8_t>> copy_lists = {
		{0, 2, DATA_CRC, 1, 3, 0, 2, DATA_CRC, 2, 3, 0, 2, DATA_ERROR, 2, 4, 0, 2, DATA_CRC, 0, 0},
		{1, 5, DATA_CRC, 9, 1, 1, 5, DATA_ERROR, 8, 1, 1, 5, NO_DATA, 0, 0},
		{2, 0, DATA_CRC, 1, 1, 2, 0, GOOD, 0, 0, 2, 0, WRONG_SIZE, 0, 0, 2, 8, WRONG_SIZE, 0, 0},
		{3, 3, GOOD, 0, 0, 3, 3, GOOD, 5, 5, 0x83, 4, GOOD, 1, 1},
		{0x14, 1, GOOD, 0, 0, 1, 0xFC, GOOD, 0, 0, 2, 7, 3, 0, 0},
	};
	for (const std::vector<std::uint8_t> &copies : copy_lists) {
		for (std::uint8_t held : {0x0F, 0x0D}) {
			// Track 1 not held, or held with a problem of its own.
			DiskImageBytes in = {LAYOUT, held, static_cast<std::uint8_t>(held == 0x0F ? 0x02 : 0),
					     0,      0,    0,
					     0,      0};
			in.insert(in.end(), copies.begin(), copies.end());
			seeds.push_back({nullptr, in});
		}
	}
	// Real containers behind the control byte of the unwrapped mode, less
	// their signature, which the target puts back.
	const std::vector<std::uint8_t> files[] = {
		encode_hfe(raw), encode_hfe(raw, {.signature = "HXCHFEV3", .opcodes = true}),
		encode_imd(everyday_disk("S550")), encode_scp(raw, {.revolutions = 1, .last_track = 3})};
	const std::size_t signature_bytes[] = {8, 8, 4, 3};
	auto unwrapped = [&](int e, std::size_t bytes) {
		DiskImageBytes in(8, 0);
		in[0] = static_cast<std::uint8_t>(UNWRAPPED | e);
		in.insert(in.end(), files[e].begin() + static_cast<std::ptrdiff_t>(signature_bytes[e]),
			  files[e].begin() + static_cast<std::ptrdiff_t>(std::min(bytes, files[e].size())));
		seeds.push_back({nullptr, in});
	};
	for (int e = 0; e < ENCODINGS; e++)
		unwrapped(e, files[e].size());
	// A KryoFlux stream of the first track behind the unwrapped control
	// byte, with blocks of every kind.
	const std::vector<std::uint8_t> stream = encode_kryoflux_set(
		raw, {.tracks = 1, .stream = {.info_every = 3000, .nop_every = 500, .late_index = true}})[0];
	DiskImageBytes in(8, 0);
	in[0] = UNWRAPPED | KRYOFLUX;
	in.insert(in.end(), stream.begin(), stream.end());
	seeds.push_back({nullptr, in});
	// The hostile mode: files packed with marks that every track names,
	// of every kind, on many tracks, over many revolutions.
	constexpr std::uint8_t HOSTILE = 0x20;
	for (std::uint8_t kind = 0; kind < 4; kind++) {
		const std::uint8_t cylinder = kind == 2 ? 0x83 : 3; // a flux file's marks of head 1
		seeds.push_back({nullptr,
				 {static_cast<std::uint8_t>(UNWRAPPED | HOSTILE | kind), cylinder, 0, 31, 159,
				  0, 0, 0, 0x11, 0x22, 0x33}});
	}
	// HFE files cut just behind their track list (a header block, then
	// 80 entries of 4 bytes): the checks of where the list and the
	// tracks lie are a few bytes away.
	constexpr std::size_t HFE_HEAD_AND_LIST = 512 + 80 * 4;
	unwrapped(0, HFE_HEAD_AND_LIST);
	unwrapped(1, HFE_HEAD_AND_LIST);
	return seeds;
}

// Argument vectors, words separated by zero bytes.
std::vector<std::vector<std::string>> command_line_seeds()
{
	return {
		{"tonerip"},
		{"tonerip", "-h"},
		{"/usr/bin/tonerip", "-rh"},
		{"tonerip", "-l", "disk.img"},
		{"tonerip", "-ldisk.img"},
		{"tonerip", "-l", "short.img"},
		{"tonerip", "-l", "missing.img"},
		{"tonerip", "-x", "disk.img", "11", "12-13", "48"},
		{"tonerip", "-rxdisk.img", "11-48", "-16", " +12", "4294967307"},
		{"tonerip", "-X", "disk.img", "11", "11", "12"},
		{"tonerip", "-s", "-X", "disk.img", "11-12"},
		{"tonerip", "-rsxdisk.img", "11-48"},
		{"tonerip", "-x", "disk.img", "-X", "head.img", "--", "11"},
		{"tonerip", "-x", "short.img", "11-12"},
		{"tonerip", "-x", "junk.img", "11"},
		{"tonerip", "-x"},
		{"tonerip", "-q"},
		{"tonerip", "-r-", "11"},
		{"tonerip", "--", "-x", "disk.img"},
		{"tonerip", "-", "11"},
		{"tonerip", "-x", "disk.img", "2147483647-11", "-2147483648", "11-2147483647"},
	};
}

bool write_seed(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes)
{
	write_file(path.string(), bytes);
	std::error_code ec;
	return std::filesystem::file_size(path, ec) == bytes.size() && !ec;
}

} // namespace

int main(int argc, char *argv[])
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: make_fuzz_seeds <dir>\n");
		return 2;
	}
	std::filesystem::path root(argv[1]);
	std::error_code ec;
	for (const char *target : {"core", "container", "files", "command_line"})
		std::filesystem::create_directories(root / target, ec);

	bool ok = true;
	for (const Seed &s : raw_seeds()) {
		ok = write_seed(root / "core" / s.name, s.bytes) && ok;
		ok = write_seed(root / "files" / s.name, s.bytes) && ok;
	}
	for (const Seed &s : container_file_seeds())
		ok = write_seed(root / "files" / s.name, s.bytes) && ok;
	int n = 0;
	for (const Seed &s : container_seeds())
		ok = write_seed(root / "container" / ("control" + std::to_string(n++)), s.bytes) && ok;
	n = 0;
	for (const std::vector<std::string> &words : command_line_seeds()) {
		std::vector<std::uint8_t> bytes;
		for (const std::string &w : words) {
			if (&w != &words.front())
				bytes.push_back(0);
			bytes.insert(bytes.end(), w.begin(), w.end());
		}
		ok = write_seed(root / "command_line" / ("argv" + std::to_string(n++)), bytes) && ok;
	}
	return ok ? 0 : 1;
}
