// Fuzz target of the container decoders.  The first bytes of the input
// choose what is done; in the usual mode the rest is a raw disk image,
// which the test encoders (written from the formats' descriptions, apart
// from the program's decoders) turn into an HFE file of version 1 or 3,
// an ImageDisk file, an SCP flux file or a KryoFlux stream set, with
// encoding options and one kind of damage the input chooses.  The program
// decodes it, and the result is held to the raw image and to the damage
// that was done: every sector not listed as damaged holds exactly its
// bytes, and a dropped sector, a bad CRC, a bad ID, a sector of another
// size or a second copy is listed as just that, or not at all where
// another copy is good.  A file cut short must read every track that lies
// wholly before the cut (where each lies is found from the format's
// description) as the whole file does, and lose every track after it.
// So a decoder that reads a wrong byte, or misses or invents damage,
// fails here.
//
// In the unwrapped mode the rest of the input, behind the chosen
// container's signature (or as a KryoFlux stream), goes to the decoders
// as it is: for crashes, reads out of bounds and the promises of every
// result.  In the layout mode it is a list of sector copies, which the
// program's layout step and the plain reference of layout_reference.hpp
// must turn into the same raw image and damage.  In the hostile mode it
// fills the gaps of a file packed with marks that every track names: an
// HFE block named by every track (version 3: every mark weak), an SCP
// revolution that every revolution of every track names, a KryoFlux
// stream that every side's file holds.  Each sector must keep a bounded
// number of copies, and the tracks alike in the file must be alike in
// the result: the same bytes decoded once, not over and over until a
// budget runs out.  A flux decode, which shares its groups of tracks out
// among threads where the program has them, must also give the same
// result with its groups run last to first.
#include "fuzz_support.hpp"
#include "layout_reference.hpp"

#include "container_encoder.hpp"
#include "hostile_encoder.hpp"
#include "image/container/container.hpp"
#include "image/container/kryoflux_stream.hpp"
#include "image/decode_image.hpp"
#include "kryoflux_encoder.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

// The control bytes: what to do, the options, the damage and its place.
constexpr std::size_t CONTROL_BYTES = 8;
constexpr std::uint8_t UNWRAPPED = 0x80;

enum Encoding { HFE_V1, HFE_V3, IMD, SCP };

// With SCP, the first control byte's other bits make the flux file's
// tracks a KryoFlux stream set, and say how its streams are written:
// stream-info blocks and Nop codes among the flux, index blocks sent
// late, a KFInfo block that names a sample clock twice the board's
// (which makes the intervals Flux2 codes), or none.
constexpr std::uint8_t KRYOFLUX = 0x04;
constexpr std::uint8_t KF_INFO_BLOCKS = 0x08;
constexpr std::uint8_t KF_NOPS = 0x10;
constexpr std::uint8_t KF_LATE_INDEX = 0x20;
constexpr std::uint8_t KF_FAST_CLOCK = 0x40;
constexpr unsigned KF_NO_KFINFO = 0x80; // in the options byte

// ID_CRC: the ID of the sector fails its CRC (in ImageDisk, which keeps
// no ID, the record says the data is unavailable).  SECOND_COPY: a second
// copy of the sector later in the track, its bytes XOR a value, and the
// first copy bad or not.  SIZE_CODE: an ID (in ImageDisk, the track) with
// another sector size.
enum Damage {
	NO_DAMAGE,
	FLIPPED_CELL,
	DROPPED_SECTOR,
	BAD_CRC,
	TRUNCATED,
	ID_CRC,
	SECOND_COPY,
	SIZE_CODE,
	DAMAGE_KINDS
};

struct Control {
	Encoding encoding;
	bool kryoflux;           // an SCP file's tracks as a KryoFlux stream set
	unsigned stream_options; // of the KryoFlux streams
	unsigned options;        // bits, read by each encoder as it likes
	unsigned amount;         // a byte: skew, rotation, jitter
	Damage damage;
	int cylinder, head; // of the damage, held to the tracks encoded
	int sector;         // 1 to 9
	unsigned where;     // the cell flipped, the length kept
	// A cut file: cut within 128 bytes of the end of the damage's track
	// (where's low byte), else at where / 65536 of its length.
	bool near_track_end;
};

constexpr std::uint8_t NEAR_TRACK_END = 0x80;

using Bytes = std::vector<std::uint8_t>;

constexpr int TRACK_SECTORS_ = TRACK_SECTORS;

// The tracks that hold any byte of the raw image.  HFE and SCP files get
// only those written (or their whole cylinders), so that a short input
// encodes quickly: the rest is damage of its own, which is expected too.
// A flux track costs the loop some 200,000 transitions a turn, so a flux
// file gets only the first track, or with SCP_TWO_TRACKS the first two
// (with a second track, an offset read from the wrong base shows).
constexpr unsigned SCP_TWO_TRACKS = 0x20;

int tracks_covered(std::size_t raw_bytes, Encoding encoding, unsigned options)
{
	if (encoding == SCP)
		return (options & SCP_TWO_TRACKS) != 0 ? 2 : 1;
	return std::max<int>(1, static_cast<int>((raw_bytes + TRACK_BYTES - 1) / TRACK_BYTES));
}

Control read_control(std::span<const std::uint8_t> c, std::size_t raw_bytes)
{
	Control k;
	k.encoding = static_cast<Encoding>(c[0] & 3);
	k.kryoflux = k.encoding == SCP && (c[0] & KRYOFLUX) != 0;
	k.stream_options = c[0];
	k.options = c[1];
	int tracks = tracks_covered(raw_bytes, k.encoding, k.options);
	k.amount = c[2];
	k.damage = static_cast<Damage>(c[3] % DAMAGE_KINDS);
	// A flux file turns once; second copies in it are for another turn.
	if (k.damage == SECOND_COPY && k.encoding == SCP)
		k.damage = NO_DAMAGE;
	int track = c[4] % tracks;
	k.cylinder = track / DISK_HEADS;
	k.head = track % DISK_HEADS;
	k.sector = 1 + c[5] % TRACK_SECTORS_;
	k.where = static_cast<unsigned>(c[6]) << 8 | c[7];
	k.near_track_end = c[5] >= NEAR_TRACK_END;
	// Cells are flipped in HFE files; for the others it is no damage.
	if (k.damage == FLIPPED_CELL && k.encoding != HFE_V1 && k.encoding != HFE_V3)
		k.damage = NO_DAMAGE;
	return k;
}

int index_of(const DamagedSector &d)
{
	return (d.cylinder * DISK_HEADS + d.head) * TRACK_SECTORS_ + d.sector - 1;
}

struct Expected {
	DiskDamage damage; // exactly, in the order of the image
	// A sector whose good copy holds its bytes XOR a value: -1 for none.
	int patched = -1;
	std::uint8_t patch = 0;
};

DamagedSector sector_damage(int c, int h, int s, SectorDamage why, const std::string &reason,
			    bool whole = false)
{
	return {c, h, s, why, whole, reason};
}

// The sectors of the tracks past those encoded: an HFE cylinder written
// without cells is there but holds no sector; an SCP track not in the
// file is missing as a whole.
void damage_past(Expected &e, int first_track, Encoding encoding)
{
	for (int t = first_track; t < DISK_CYLINDERS * DISK_HEADS; t++)
		for (int s = 1; s <= TRACK_SECTORS_; s++)
			e.damage.push_back(
				encoding == SCP ? sector_damage(t / 2, t % 2, s, DAMAGE_MISSING,
								"track missing", true)
						: sector_damage(t / 2, t % 2, s, DAMAGE_MISSING, "missing"));
}

// Damage at the one sector: inserted in image order.
void damage_at(Expected &e, const DamagedSector &d)
{
	auto later = std::find_if(e.damage.begin(), e.damage.end(),
				  [&](const DamagedSector &o) { return index_of(o) > index_of(d); });
	e.damage.insert(later, d);
}

// An ImageDisk track header of no sector: mode (MFM at 250 kbit/s),
// cylinder, head, no sectors, and the size code of 512 bytes; no maps and
// no records follow.
constexpr std::uint8_t IMD_MFM_250 = 5;
constexpr std::uint8_t IMD_SIZE_512 = 2;

void append_empty_imd_tracks(Bytes &file, int from, int to)
{
	for (int c = from; c < to; c++)
		for (int h = 0; h < DISK_HEADS; h++)
			file.insert(file.end(), {IMD_MFM_250, static_cast<std::uint8_t>(c),
						 static_cast<std::uint8_t>(h), 0, IMD_SIZE_512});
}

// The sizes an ID may give instead of 512 bytes: 128, 256, 1,024 (an
// ImageDisk track holds its records at that size), and in an ID a size
// code no sector has.
constexpr int OTHER_SIZE_CODES[] = {0, 1, 3, 7};
constexpr int IMD_SIZE_CODES = 3;

std::string size_reason(int code)
{
	if (code > 6)
		return "size code " + std::to_string(code) + ", not 512 bytes";
	return std::to_string(128 << code) + " bytes, not 512";
}

// In a flux file of two turns, the fault in one turn only: the other turn
// reads the sector well, so there is no damage.
constexpr unsigned SCP_ONE_TURN_FAULTY = 0x40;

bool fault_in_one_turn(const Control &k)
{
	return k.encoding == SCP && (k.options & SCP_ONE_TURN_FAULTY) != 0;
}

// A second copy of the sector and, when where's bit 8 is set, a first
// copy read with an error: the good copy wins, and two good copies that
// differ are damage.
void second_copy(const Control &k, std::vector<SectorFault> &faults, Expected &e)
{
	auto value = static_cast<std::uint8_t>(k.where);
	faults.push_back({FAULT_SECOND_COPY, k.cylinder, k.head, k.sector, value});
	if ((k.where & 0x100) != 0) {
		if (k.encoding == IMD)
			faults.push_back({FAULT_RECORD_TYPE, k.cylinder, k.head, k.sector, 5});
		else
			faults.push_back({FAULT_DATA_CRC, k.cylinder, k.head, k.sector});
		e.patched = index_of({k.cylinder, k.head, k.sector, DAMAGE_MISSING, false, ""});
		e.patch = value;
	} else if (value != 0) {
		damage_at(e, sector_damage(k.cylinder, k.head, k.sector, DAMAGE_CRC_ERROR,
					   "two copies with different contents"));
	}
}

void other_size(const Control &k, std::vector<SectorFault> &faults, Expected &e)
{
	if (k.encoding == IMD) {
		int code = OTHER_SIZE_CODES[k.where % IMD_SIZE_CODES];
		faults.push_back({FAULT_SIZE_CODE, k.cylinder, k.head, 0, code});
		for (int s = 1; s <= TRACK_SECTORS_; s++)
			damage_at(e, sector_damage(k.cylinder, k.head, s, DAMAGE_MISSING,
						   size_reason(code).c_str()));
		return;
	}
	int code = OTHER_SIZE_CODES[k.where % std::size(OTHER_SIZE_CODES)];
	faults.push_back({FAULT_SIZE_CODE, k.cylinder, k.head, k.sector, code});
	damage_at(e, sector_damage(k.cylinder, k.head, k.sector, DAMAGE_MISSING, size_reason(code).c_str()));
}

std::vector<SectorFault> faults_of(const Control &k, Expected &e)
{
	std::vector<SectorFault> faults;
	if (k.damage == SECOND_COPY) {
		second_copy(k, faults, e);
	} else if (k.damage == SIZE_CODE) {
		other_size(k, faults, e);
	} else if (k.damage == ID_CRC && k.encoding == IMD) {
		faults.push_back({FAULT_RECORD_TYPE, k.cylinder, k.head, k.sector, 0});
		damage_at(e, sector_damage(k.cylinder, k.head, k.sector, DAMAGE_UNAVAILABLE,
					   "data unavailable"));
	} else if (k.damage == ID_CRC) {
		faults.push_back({FAULT_ID_CRC, k.cylinder, k.head, k.sector});
		damage_at(e, sector_damage(k.cylinder, k.head, k.sector, DAMAGE_MISSING, "ID CRC error"));
	} else if (k.damage == DROPPED_SECTOR) {
		faults.push_back({FAULT_DROP, k.cylinder, k.head, k.sector});
		damage_at(e, sector_damage(k.cylinder, k.head, k.sector, DAMAGE_MISSING, "missing"));
	} else if (k.damage == BAD_CRC && k.encoding == IMD) {
		// ImageDisk keeps no CRC: it records that the data was read with
		// an error.
		faults.push_back({FAULT_RECORD_TYPE, k.cylinder, k.head, k.sector, 5});
		damage_at(e, sector_damage(k.cylinder, k.head, k.sector, DAMAGE_CRC_ERROR, "data error"));
	} else if (k.damage == BAD_CRC) {
		faults.push_back({FAULT_DATA_CRC, k.cylinder, k.head, k.sector});
		damage_at(e, sector_damage(k.cylinder, k.head, k.sector, DAMAGE_CRC_ERROR, "data CRC error"));
	}
	return faults;
}

// A sector's record with its gaps, as cells: some 660 bytes, 16 cells
// each, in 8 bits a byte of the HFE side.
constexpr std::size_t SECOND_COPY_CELL_BYTES = 1400;

Bytes encode(std::span<const std::uint8_t> raw, const Control &k, Expected &e)
{
	int tracks = tracks_covered(raw.size(), k.encoding, k.options);
	int cylinders = (tracks + 1) / 2;
	std::vector<SectorFault> faults = faults_of(k, e);
	if (k.encoding == IMD) {
		ImdOptions o;
		o.cylinders = cylinders;
		o.compress = (k.options & 1) != 0;
		o.cylinder_map = (k.options & 2) != 0;
		o.head_map = (k.options & 4) != 0;
		std::rotate(o.interleave.begin(), o.interleave.begin() + k.amount % TRACK_SECTORS_,
			    o.interleave.end());
		o.faults = faults;
		Bytes file = encode_imd(raw, o);
		// The rest of the disk, and the cylinders past it that some
		// imaging tools add, as tracks of no sector.
		append_empty_imd_tracks(file, cylinders,
					DISK_CYLINDERS + static_cast<int>(k.options >> 3 & 3));
		damage_past(e, 2 * cylinders, IMD);
		return file;
	}
	if (k.encoding == SCP) {
		ScpOptions o;
		o.revolutions = (k.options & 0x11) == 0x11 ? 2 : 1;
		if (fault_in_one_turn(k) && !faults.empty()) {
			o.revolutions = 2;
			o.faulty_revolution = static_cast<int>(k.where & 1);
			e.damage.clear();
		}
		o.resolution = k.options >> 1 & 1;
		o.jitter = 0.1 * (k.amount & 15) / 15;
		o.drift = 0.02 * (k.amount >> 4) / 15;
		o.seed = k.options;
		o.last_track = tracks - 1;
		o.faults = faults;
		damage_past(e, tracks, SCP);
		return encode_scp(raw, o);
	}
	HfeOptions o;
	if (k.encoding == HFE_V3) {
		o.signature = HFE_V3_SIGNATURE;
		o.opcodes = (k.options & 1) != 0;
	}
	o.doubled = (k.options & 2) != 0;
	if (o.doubled)
		o.bit_rate = 500;
	o.skew_step = static_cast<int>(k.amount & 15);
	o.rotate_bytes = (k.options & 4) != 0 ? static_cast<std::size_t>(k.amount) * 47 : 0;
	o.wrap_bytes = (k.options & 8) != 0 ? 700 : 0;
	o.faults = faults;
	// Room in each turn for a second copy of a sector.
	if (k.damage == SECOND_COPY)
		o.side_bytes = DD_SIDE_BYTES + SECOND_COPY_CELL_BYTES;
	for (int c = cylinders; c < DISK_CYLINDERS; c++)
		o.faults.push_back({FAULT_DROP_TRACK, c, 0, 0});
	damage_past(e, 2 * cylinders, HFE_V1);
	return encode_hfe(raw, o);
}

// Flips one cell of the chosen side in an HFE file, found through the
// file's track list: a byte of the side's k-th 256 is at 512k, side 1's
// 256 bytes behind side 0's.
void flip_hfe_cell(Bytes &file, const Control &k)
{
	std::size_t entry =
		HFE_FIRST_TRACK_ENTRY + static_cast<std::size_t>(k.cylinder) * HFE_TRACK_ENTRY_BYTES;
	std::size_t start = (file[entry] | std::size_t{file[entry + 1]} << 8) * 512;
	std::size_t side_bytes = (file[entry + 2] | std::size_t{file[entry + 3]} << 8) / 2;
	if (side_bytes == 0)
		return;
	std::size_t j = (k.where >> 3) * side_bytes / 8192;
	std::size_t at = start + j / 256 * 512 + static_cast<std::size_t>(k.head) * 256 + j % 256;
	if (at < file.size())
		file[at] ^= static_cast<std::uint8_t>(1u << (k.where & 7));
}

std::string place_of(int c, int h)
{
	return "cylinder " + std::to_string(c) + " head " + std::to_string(h);
}

// The groups of a flux decode, last to first.
void last_first(std::size_t count, const std::function<void(std::size_t)> &work)
{
	for (std::size_t i = count; i-- > 0;)
		work(i);
}

// What a decode gave, the same from whatever order of its groups.
std::vector<std::string> outcome_of(const Result<DecodedImage> &r)
{
	if (!r.ok())
		return {"refused: " + r.reason()};
	std::vector<std::string> lines{std::string(r.value().image.begin(), r.value().image.end())};
	for (const DamagedSector &d : r.value().damage)
		lines.push_back(damage_text(d));
	return lines;
}

void check_order_free(const Result<DecodedImage> &in_order, const Result<DecodedImage> &last_to_first)
{
	if (outcome_of(in_order) != outcome_of(last_to_first))
		fail("a flux decode depends on the order of its groups of tracks");
}

std::string where_of(const DamagedSector &d)
{
	return damage_text(d) + (d.why == DAMAGE_CRC_ERROR ? " (CRC class)" : "");
}

bool same_damage(const DamagedSector &a, const DamagedSector &b)
{
	return a.cylinder == b.cylinder && a.head == b.head && a.sector == b.sector && a.why == b.why &&
	       a.whole_track == b.whole_track && a.reason == b.reason;
}

// What every decoded disk promises: exactly a whole disk, its damage in
// the order of the image and in range.
void check_result_shape(const Bytes &raw, const DiskDamage &damage)
{
	if (raw.size() != FULL_DISK_BYTES)
		fail("a decoded disk of " + std::to_string(raw.size()) + " bytes");
	int last = -1;
	for (const DamagedSector &d : damage) {
		if (d.cylinder < 0 || d.cylinder >= DISK_CYLINDERS || d.head < 0 || d.head >= DISK_HEADS ||
		    d.sector < 1 || d.sector > TRACK_SECTORS_ || d.reason.empty())
			fail("damage out of range: " + damage_text(d));
		int index = index_of(d);
		if (index <= last)
			fail("damage out of order at " + damage_text(d));
		last = index;
	}
}

// Every sector not listed as damaged holds its raw bytes (zeros past the
// end of the input); a missing one holds zeros.  Whole sectors are
// compared at a time, which keeps this check cheap beside the decoding.
void check_sectors(std::span<const std::uint8_t> original, const Bytes &raw, const DiskDamage &damage,
		   const Expected &e)
{
	// Kept from run to run: a fresh 720 KB buffer costs more than the
	// check.
	static Bytes want;
	want.assign(FULL_DISK_BYTES, 0);
	std::copy(original.begin(), original.end(), want.begin());
	if (e.patched >= 0)
		for (std::size_t b = 0; b < SECTOR_BYTES; b++)
			want[static_cast<std::size_t>(e.patched) * SECTOR_BYTES + b] ^= e.patch;
	std::vector<bool> listed(DISK_SECTORS);
	static const std::uint8_t zeros[SECTOR_BYTES] = {};
	for (const DamagedSector &d : damage) {
		std::size_t at = static_cast<std::size_t>(index_of(d)) * SECTOR_BYTES;
		listed[static_cast<std::size_t>(index_of(d))] = true;
		if (d.why != DAMAGE_CRC_ERROR && std::memcmp(raw.data() + at, zeros, SECTOR_BYTES) != 0)
			fail(damage_text(d) + ": the sector is not zeros");
	}
	for (int i = 0; i < DISK_SECTORS; i++) {
		std::size_t at = static_cast<std::size_t>(i) * SECTOR_BYTES;
		if (listed[static_cast<std::size_t>(i)] ||
		    std::memcmp(raw.data() + at, want.data() + at, SECTOR_BYTES) == 0)
			continue;
		std::size_t b = 0;
		while (raw[at + b] == want[at + b])
			b++;
		fail("cylinder " + std::to_string(i / 18) + " head " + std::to_string(i / 9 % 2) +
		     " sector " + std::to_string(i % 9 + 1) + " byte " + std::to_string(b) + " is " +
		     std::to_string(raw[at + b]) + ", not " + std::to_string(want[at + b]));
	}
}

void check_damage(const DiskDamage &got, const Expected &e, const Control &k)
{
	if (k.damage == FLIPPED_CELL || k.damage == TRUNCATED) {
		// Beyond what is expected, one flipped cell may spoil at most the
		// one sector it lies in, which then is listed.
		std::vector<const DamagedSector *> expected(DISK_SECTORS);
		for (const DamagedSector &w : e.damage)
			expected[static_cast<std::size_t>(index_of(w))] = &w;
		DiskDamage extra;
		for (const DamagedSector &d : got) {
			const DamagedSector *w = expected[static_cast<std::size_t>(index_of(d))];
			if (w == nullptr || !same_damage(*w, d))
				extra.push_back(d);
		}
		if (k.damage == FLIPPED_CELL &&
		    (extra.size() > 1 ||
		     (extra.size() == 1 && (extra[0].cylinder != k.cylinder || extra[0].head != k.head))))
			fail("a flipped cell at cylinder " + std::to_string(k.cylinder) + " head " +
			     std::to_string(k.head) + " gave " + std::to_string(extra.size()) +
			     " unexpected damage, the first " + where_of(extra[0]));
		return;
	}
	for (std::size_t i = 0; i < std::max(got.size(), e.damage.size()); i++) {
		if (i >= got.size())
			fail("damage not found: " + where_of(e.damage[i]));
		if (i >= e.damage.size() || !same_damage(got[i], e.damage[i]))
			fail("damage " + where_of(got[i]) +
			     (i < e.damage.size() ? ", want " + where_of(e.damage[i]) : ", none expected"));
	}
}

// Where each track's bytes lie in a container file, found from the
// formats' descriptions: a track wholly in a cut file must read as in the
// whole file, and one wholly past the cut is lost.
struct Extent {
	std::size_t begin = 0, end = 0; // end: one past the last byte needed
	bool there = false;
};

struct Layout {
	std::size_t header_end = 0; // the bytes before the first track's
	std::array<Extent, DISK_SECTORS / TRACK_SECTORS_> tracks{};
};

std::size_t le16(const Bytes &f, std::size_t at)
{
	return f[at] | std::size_t{f[at + 1]} << 8;
}

std::size_t le32(const Bytes &f, std::size_t at)
{
	return le16(f, at) | le16(f, at + 2) << 16;
}

// HFE: a header block, the track list in the block named at byte 18 (a
// block and a length in bytes for each cylinder), and each track's
// length: both sides in 256 bytes of side 0 then 256 of side 1, the last
// pair of them as long as the rest of a side.
Layout hfe_layout(const Bytes &f)
{
	Layout l;
	std::size_t list = le16(f, 18) * 512;
	l.header_end = list + 4 * std::size_t{f[9]};
	for (int c = 0; c < f[9] && c < DISK_CYLINDERS; c++) {
		std::size_t start = le16(f, list + 4 * c) * 512;
		std::size_t side = le16(f, list + 4 * c + 2) / 2;
		std::size_t rest = side % 256;
		std::size_t end = start + side / 256 * 512 + (rest != 0 ? 256 + rest : 0);
		for (int h = 0; h < DISK_HEADS; h++)
			l.tracks[static_cast<std::size_t>(2 * c + h)] = {start, end, true};
	}
	return l;
}

// ImageDisk: the comment up to 0x1A, then each track: mode, cylinder,
// head (and the flags of its maps), sector count, size code, the maps,
// and a record per sector: a type, then nothing (0), one byte (even) or
// the sector's bytes (odd).
Layout imd_layout(const Bytes &f)
{
	Layout l;
	std::size_t at = static_cast<std::size_t>(std::find(f.begin(), f.end(), 0x1A) - f.begin()) + 1;
	l.header_end = at;
	while (at + 5 <= f.size()) {
		std::size_t begin = at;
		int c = f[at + 1], h = f[at + 2] & 0x3F;
		std::size_t count = f[at + 3];
		std::size_t size = std::size_t{128} << f[at + 4];
		std::size_t maps = 1 + ((f[at + 2] & 0x80) != 0) + ((f[at + 2] & 0x40) != 0);
		at += 5 + maps * count;
		for (std::size_t i = 0; i < count && at < f.size(); i++) {
			std::uint8_t type = f[at];
			at += 1 + (type == 0 ? 0 : type % 2 == 0 ? 1 : size);
		}
		if (c < DISK_CYLINDERS && h < DISK_HEADS)
			l.tracks[static_cast<std::size_t>(2 * c + h)] = {begin, at, true};
	}
	return l;
}

// SCP: a header of 16 bytes, the table of the tracks' offsets, and at each
// offset "TRK", the track number and per revolution its index time, its
// count of 16-bit flux values and their offset from the track's start.
Layout scp_layout(const Bytes &f)
{
	Layout l;
	l.header_end = 16 + 4 * 168;
	std::size_t revolutions = f[5];
	for (std::size_t t = f[6]; t <= f[7] && t < l.tracks.size(); t++) {
		std::size_t start = le32(f, 16 + 4 * t);
		if (start == 0)
			continue;
		std::size_t end = start + 4 + 12 * revolutions;
		for (std::size_t r = 0; r < revolutions; r++) {
			std::size_t entry = start + 4 + 12 * r;
			end = std::max(end, start + le32(f, entry + 8) + 2 * le32(f, entry + 4));
		}
		l.tracks[t] = {start, end, true};
	}
	return l;
}

Layout layout_of(const Bytes &file, Encoding encoding)
{
	if (encoding == IMD)
		return imd_layout(file);
	if (encoding == SCP)
		return scp_layout(file);
	return hfe_layout(file);
}

std::size_t cut_length(const Bytes &file, const Layout &l, const Control &k)
{
	if (!k.near_track_end)
		return file.size() * k.where / 65536;
	const Extent &t = l.tracks[static_cast<std::size_t>(2 * k.cylinder + k.head)];
	long at = static_cast<long>(t.end) + static_cast<long>(k.where & 0xFF) - 128;
	return static_cast<std::size_t>(std::clamp<long>(at, 0, static_cast<long>(file.size())));
}

// A cut file is read as far as it goes: a track wholly before the cut as
// in the whole file, every sector of one that begins after it damaged
// (the sector check has seen that its bytes are zeros); of a track cut
// inside, every sector as read or damaged.
// Whether the header and some track the file holds lie wholly before the cut.
bool whole_track_before(const Layout &l, std::size_t cut)
{
	if (cut < l.header_end)
		return false;
	return std::any_of(l.tracks.begin(), l.tracks.end(),
			   [&](const Extent &x) { return x.there && x.end <= cut; });
}

void check_cut(const DiskDamage &got, const Expected &e, const Layout &l, std::size_t cut)
{
	for (std::size_t t = 0; t < l.tracks.size(); t++) {
		const Extent &x = l.tracks[t];
		int c = static_cast<int>(t) / DISK_HEADS, h = static_cast<int>(t) % DISK_HEADS;
		auto on_track = [&](const DamagedSector &d) { return d.cylinder == c && d.head == h; };
		DiskDamage want, seen;
		std::copy_if(e.damage.begin(), e.damage.end(), std::back_inserter(want), on_track);
		std::copy_if(got.begin(), got.end(), std::back_inserter(seen), on_track);
		if (!x.there || x.end <= cut) {
			for (std::size_t i = 0; i < std::max(want.size(), seen.size()); i++)
				if (i >= want.size() || i >= seen.size() || !same_damage(want[i], seen[i]))
					fail("cut at " + std::to_string(cut) + ": " + place_of(c, h) +
					     ", whole before the cut, has damage " +
					     (i < seen.size() ? where_of(seen[i]) : "missing") + ", want " +
					     (i < want.size() ? where_of(want[i]) : "none"));
		} else if (x.begin >= cut && seen.size() != TRACK_SECTORS_) {
			fail("cut at " + std::to_string(cut) + ": " + place_of(c, h) +
			     ", past the cut, has " + std::to_string(seen.size()) +
			     " damaged sectors, not 9");
		}
	}
}

// The set's files, that of cylinder c, head h at 2c + h, with the noise,
// revolutions and damage of an SCP file; a track the file does not hold
// has none.
std::vector<Bytes> kryoflux_set(std::span<const std::uint8_t> raw, const Control &k, Expected &e)
{
	KryofluxSetOptions o;
	int tracks = tracks_covered(raw.size(), SCP, k.options);
	o.revolutions = (k.options & 0x11) == 0x11 ? 2 : 1;
	o.jitter = 0.1 * (k.amount & 15) / 15;
	o.drift = 0.02 * (k.amount >> 4) / 15;
	o.seed = k.options;
	o.tracks = tracks;
	o.faults = faults_of(k, e);
	if (fault_in_one_turn(k) && !o.faults.empty()) {
		o.revolutions = 2;
		o.faulty_revolution = static_cast<int>(k.where & 1);
		e.damage.clear();
	}
	damage_past(e, tracks, SCP);
	// Without KFInfo the stream is read at the board's clock.
	o.name_clock = (k.options & KF_NO_KFINFO) == 0;
	if (o.name_clock && (k.stream_options & KF_FAST_CLOCK) != 0)
		o.sample_clock *= 2;
	o.stream.info_every = (k.stream_options & KF_INFO_BLOCKS) != 0 ? 1000 : 0;
	o.stream.nop_every = (k.stream_options & KF_NOPS) != 0 ? 97 : 0;
	o.stream.late_index = (k.stream_options & KF_LATE_INDEX) != 0;
	return encode_kryoflux_set(raw, o);
}

void check_kryoflux(std::span<const std::uint8_t> raw, const Control &k)
{
	Expected e;
	std::vector<Bytes> files = kryoflux_set(raw, k, e);
	bool cut = k.damage == TRUNCATED;
	Layout layout;
	std::size_t cut_track = static_cast<std::size_t>(2 * k.cylinder + k.head);
	std::size_t kept = 0;
	if (cut) {
		// Only the one stream is cut: every other track must read whole.
		Bytes &f = files[cut_track];
		kept = k.near_track_end ? f.size() - std::min<std::size_t>(f.size(), k.where & 0xFF)
					: f.size() * k.where / 65536;
		f.resize(kept);
		for (Extent &t : layout.tracks)
			t = {0, 0, true};
		layout.tracks[cut_track] = {1, std::numeric_limits<std::size_t>::max(), true};
	}
	Result<ContainerRead> r = read_kryoflux_set(files);
	if (!r.ok()) {
		if (cut && tracks_covered(raw.size(), SCP, k.options) == 1)
			return;
		fail("a KryoFlux set is refused: " + r.reason());
	}
	DiskLayout disk = lay_out(r.value());
	check_result_shape(disk.raw, disk.damage);
	check_sectors(raw, disk.raw, disk.damage, e);
	if (cut)
		check_cut(disk.damage, e, layout, kept);
	else
		check_damage(disk.damage, e, k);
}

void check_encoded(std::span<const std::uint8_t> raw, const Control &k)
{
	if (k.kryoflux) {
		check_kryoflux(raw, k);
		return;
	}
	Expected e;
	Bytes file = encode(raw, k, e);
	if (k.damage == FLIPPED_CELL)
		flip_hfe_cell(file, k);
	bool cut = k.damage == TRUNCATED;
	Layout layout;
	if (cut) {
		layout = layout_of(file, k.encoding);
		file.resize(cut_length(file, layout, k));
	}
	static Bytes decoded; // kept from run to run, as want in check_sectors
	Result<DiskLayout> r = decode_container(file);
	if (!r.ok()) {
		// A file cut inside its header, or before the end of its first
		// track, holds no sector to read: it may be refused.
		if (cut && !whole_track_before(layout, file.size()))
			return;
		fail("an encoded disk" + std::string(cut ? " cut at " + std::to_string(file.size()) : "") +
		     " is refused: " + r.reason());
	}
	decoded.swap(r.value().raw);
	const DiskDamage &damage = r.value().damage;
	check_result_shape(decoded, damage);
	check_sectors(raw, decoded, damage, e);
	if (cut)
		check_cut(damage, e, layout, file.size());
	else
		check_damage(damage, e, k);
}

// The bytes as a container of the chosen kind, straight to the decoders.
void check_unwrapped(std::span<const std::uint8_t> control, std::span<const std::uint8_t> body)
{
	static constexpr const char *SIGNATURES[] = {HFE_SIGNATURE, HFE_V3_SIGNATURE, IMD_SIGNATURE,
						     SCP_SIGNATURE};
	const char *signature = SIGNATURES[control[0] & 3];
	Bytes file(signature, signature + std::strlen(signature));
	file.insert(file.end(), body.begin(), body.end());
	file.shrink_to_fit(); // so that a read past the end is one past the buffer
	// Through the whole path of an image file: the size limit, the
	// decoder, and the damage that refuses a disk.
	if ((control[0] & 3) == SCP && (control[0] & KRYOFLUX) != 0) {
		// The body as the stream of a set's first track, and of its
		// fourth.
		std::vector<Bytes> files(4);
		files[0].assign(body.begin(), body.end());
		files[0].shrink_to_fit(); // a read past the end is one past the buffer
		files[3] = files[0];
		// The reader's promise: index pulses in order, within the flux.
		if (Result<KryofluxStream> stream = parse_kryoflux_stream(files[0]); stream.ok()) {
			std::size_t last = 0;
			for (const KryofluxIndex &i : stream.value().indexes) {
				if (i.flux > stream.value().flux.size() || i.flux < last)
					fail("an index pulse out of place: interval " +
					     std::to_string(i.flux));
				last = i.flux;
			}
		}
		Result<DecodedImage> set = decode_kryoflux_set(files);
		check_order_free(set, decode_kryoflux_set(std::move(files), last_first));
		if (set.ok())
			check_result_shape(set.value().image, set.value().damage);
		else if (set.reason().empty() || set.reason().find('\n') != std::string::npos)
			fail("a refusal without its one line: " + printable(set.reason()));
		return;
	}
	if ((control[0] & 3) == SCP)
		check_order_free(decode_image_file(std::span<const std::uint8_t>(file)),
				 decode_image_file(std::span<const std::uint8_t>(file), last_first));
	Result<DecodedImage> r = decode_image_file(std::move(file));
	if (r.ok())
		check_result_shape(r.value().image, r.value().damage);
	else if (r.reason().empty() || r.reason().find('\n') != std::string::npos)
		fail("a refusal without its one line: " + printable(r.reason()));
}

// The layout mode: the input is a list of sector copies as a decoder
// could meet them on the first four tracks, which the program's layout
// step and the reference each turn into the raw image.  Each copy is five
// bytes: the track read from and the one its ID names, whether its cells
// were weak; its sector number; its state and size code; and what makes
// its bytes differ from the sector's own.
constexpr std::uint8_t LAYOUT = 0x40;
constexpr std::size_t COPY_RECORD_BYTES = 5;
constexpr std::size_t MOST_COPIES = 64;
constexpr int LAYOUT_TRACKS = 4;

CopyState program_state(RefCopyState s)
{
	switch (s) {
	case REF_ID_CRC:
		return COPY_ID_CRC;
	case REF_NO_DATA:
		return COPY_NO_DATA;
	case REF_WRONG_SIZE:
		return COPY_WRONG_SIZE;
	case REF_UNAVAILABLE:
		return COPY_UNAVAILABLE;
	case REF_DATA_CRC:
		return COPY_DATA_CRC;
	case REF_DATA_ERROR:
		return COPY_DATA_ERROR;
	case REF_GOOD:
		break;
	}
	return COPY_GOOD;
}

RefCopy copy_from(std::span<const std::uint8_t> b)
{
	RefCopy k{};
	int read_from = b[0] & 3;
	int named = (b[0] & 0x10) != 0 ? b[0] >> 2 & 3 : read_from;
	k.track_cylinder = read_from / 2;
	k.track_head = read_from % 2;
	k.cylinder = named / 2;
	k.head = named % 2;
	// Mostly one of the nine; sometimes 0 or past 9.
	k.sector = b[1] >= 0xF0 ? b[1] & 0x0F : 1 + b[1] % 9;
	k.state = static_cast<RefCopyState>(b[2] % 7);
	k.size_code = k.state == REF_WRONG_SIZE ? b[2] >> 4 : 2;
	k.weak = (b[0] & 0x80) != 0;
	if (k.state >= REF_DATA_CRC)
		for (std::size_t i = 0; i < k.bytes.size(); i++)
			k.bytes[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(k.sector)) ^
							       (i % 16 == b[4] % 16 ? b[3] : 0));
	return k;
}

SectorDamage program_class(RefDamageKind kind)
{
	return kind == REF_BYTES_KEPT ? DAMAGE_CRC_ERROR
	       : kind == REF_ZEROS    ? DAMAGE_MISSING
				      : DAMAGE_UNAVAILABLE;
}

void check_layout(std::span<const std::uint8_t> control, std::span<const std::uint8_t> body)
{
	std::vector<RefCopy> copies;
	std::vector<RefTrack> tracks;
	ContainerRead read;
	// Which of the four tracks the file holds, and which the decoder
	// found wrong as a whole.
	for (int t = 0; t < LAYOUT_TRACKS; t++) {
		if ((control[1] >> t & 1) == 0)
			continue;
		std::string problem =
			(control[2] >> t & 1) != 0 ? "FM track encoding is not supported (only MFM)" : "";
		tracks.push_back({t / 2, t % 2, problem});
		read.tracks.push_back({t / 2, t % 2, problem});
	}
	for (std::size_t at = 0; at + COPY_RECORD_BYTES <= body.size() && copies.size() < MOST_COPIES;
	     at += COPY_RECORD_BYTES) {
		RefCopy k = copy_from(body.subspan(at, COPY_RECORD_BYTES));
		copies.push_back(k);
		read.copies.push_back({k.track_cylinder, k.track_head, k.cylinder, k.head, k.sector,
				       k.size_code, program_state(k.state), k.weak,
				       static_cast<int>(copies.size()), k.bytes});
	}
	RefLayout want = expected_layout(copies, tracks);
	DiskLayout got = lay_out(read);
	for (std::size_t i = 0; i < std::max(want.damage.size(), got.damage.size()); i++) {
		if (i >= got.damage.size())
			fail("layout: no damage where the reference has " +
			     place_of(want.damage[i].cylinder, want.damage[i].head) + " sector " +
			     std::to_string(want.damage[i].sector) + ": " + want.damage[i].reason);
		const DamagedSector &g = got.damage[i];
		if (i >= want.damage.size())
			fail("layout: damage " + where_of(g) + ", the reference has none");
		const RefDamage &w = want.damage[i];
		if (g.cylinder != w.cylinder || g.head != w.head || g.sector != w.sector ||
		    g.whole_track != w.whole_track || g.reason != w.reason || g.why != program_class(w.kind))
			fail("layout: damage " + where_of(g) + ", the reference has " +
			     place_of(w.cylinder, w.head) + " sector " + std::to_string(w.sector) + ": " +
			     w.reason + (w.whole_track ? " (whole track)" : ""));
	}
	if (got.raw != want.raw) {
		std::size_t at = 0;
		while (got.raw[at] == want.raw[at])
			at++;
		fail("layout: byte " + std::to_string(at) + " of the image is " +
		     std::to_string(got.raw[at]) + ", the reference has " + std::to_string(want.raw[at]));
	}
}

// The hostile mode: control byte 0 is UNWRAPPED | HOSTILE and the kind;
// byte 1 the cylinder the marks name (its top bit the head of a flux
// file's), byte 2 the gap bytes after each mark, byte 3 the revolutions
// or turns, byte 4 the tracks.
constexpr std::uint8_t HOSTILE = 0x20;
enum HostileKind { HOSTILE_HFE, HOSTILE_HFE_V3, HOSTILE_SCP, HOSTILE_KRYOFLUX };
constexpr std::size_t HOSTILE_SIDE_BYTES = 8192;
constexpr std::size_t HOSTILE_GAPS = 64;
constexpr std::size_t HOSTILE_TURN_UNITS = 100'000 / 448; // a turn of pairs of 224-cell marks
constexpr double SCP_TICKS_PER_CELL = 80;
constexpr std::uint32_t SCP_TURN_TICKS = 8'000'000;
constexpr std::size_t MOST_KRYOFLUX_TURNS = 4;

// What a sector may keep at most: one copy per state without bytes, the
// distinct ones read with an error and one read further, one weak, two
// good; and a track one more, that names another.
constexpr std::size_t MOST_SECTOR_COPIES = COPY_DATA_CRC + MAX_BAD_COPIES + 1 + 1 + 2 + 1;

void check_copies_kept(const ContainerRead &read)
{
	std::map<std::array<int, 3>, std::size_t> kept;
	for (const SectorCopy &c : read.copies)
		if (++kept[{c.track_cylinder, c.track_head, c.sector}] > MOST_SECTOR_COPIES)
			fail("the decoder kept more than " + std::to_string(MOST_SECTOR_COPIES) +
			     " copies of sector " + std::to_string(c.sector) + " of " +
			     place_of(c.track_cylinder, c.track_head));
}

// The damage of a track, its place left out.
std::vector<std::string> track_reasons(const DiskDamage &damage, int cylinder, int head)
{
	std::vector<std::string> reasons;
	for (const DamagedSector &d : damage)
		if (d.cylinder == cylinder && d.head == head)
			reasons.push_back(std::to_string(d.sector) + (d.whole_track ? " track: " : ": ") +
					  d.reason);
	return reasons;
}

void check_hostile(std::span<const std::uint8_t> control, std::span<const std::uint8_t> body)
{
	HostileKind kind = static_cast<HostileKind>(control[0] & 3);
	int cylinder = control[1] % (DISK_CYLINDERS + 2);
	int flux_head = control[1] >> 7;
	std::size_t gaps = control[2] % HOSTILE_GAPS;
	std::size_t revolutions = 1 + control[3] % 32u;
	int tracks = 1 + control[4] % DISK_TRACKS;
	Result<ContainerRead> read = Refusal{""};
	if (kind == HOSTILE_HFE || kind == HOSTILE_HFE_V3) {
		tracks = 1 + control[4] % DISK_CYLINDERS; // cylinders, both sides
		read = read_hfe(hostile_hfe(kind == HOSTILE_HFE_V3, tracks, cylinder, HOSTILE_SIDE_BYTES,
					    gaps, body));
	} else {
		MarkCells turn = dense_marks(cylinder, flux_head, HOSTILE_TURN_UNITS, gaps, body);
		if (kind == HOSTILE_SCP) {
			read = read_scp(shared_scp(tracks, revolutions,
						   mark_intervals(turn, SCP_TICKS_PER_CELL), SCP_TURN_TICKS));
		} else {
			std::vector<std::vector<std::uint32_t>> turns(
				1 + control[3] % MOST_KRYOFLUX_TURNS,
				mark_intervals(turn, KRYOFLUX_SAMPLE_CLOCK * 2e-6));
			std::vector<Bytes> files(static_cast<std::size_t>(tracks),
						 encode_kryoflux_stream(turns));
			read = read_kryoflux_set(files);
		}
	}
	if (!read.ok())
		return;
	check_copies_kept(read.value());
	DiskLayout disk = lay_out(read.value());
	check_result_shape(disk.raw, disk.damage);
	// Every track but the one the marks name reads the same: in an HFE
	// file, each head's; in a flux file, all of them.
	bool hfe = kind == HOSTILE_HFE || kind == HOSTILE_HFE_V3;
	std::array<std::vector<std::string>, DISK_HEADS> first;
	std::array<bool, DISK_HEADS> seen{};
	for (int t = 0; t < (hfe ? DISK_HEADS * tracks : tracks); t++) {
		int c = t / DISK_HEADS, h = t % DISK_HEADS;
		if (c == cylinder && h == (hfe ? h : flux_head))
			continue;
		std::size_t group = hfe ? static_cast<std::size_t>(h) : 0;
		std::vector<std::string> reasons = track_reasons(disk.damage, c, h);
		if (!seen[group]) {
			first[group] = reasons;
			seen[group] = true;
		} else if (reasons != first[group]) {
			fail("the tracks of the same bytes read differently: " + place_of(c, h) + " has " +
			     (reasons.empty() ? "no damage" : reasons[0]) + ", an earlier one " +
			     (first[group].empty() ? "no damage" : first[group][0]));
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	if (size < CONTROL_BYTES)
		return -1;
	std::span<const std::uint8_t> control(data, CONTROL_BYTES);
	std::span<const std::uint8_t> body(data + CONTROL_BYTES, size - CONTROL_BYTES);
	if ((control[0] & UNWRAPPED) != 0 && (control[0] & LAYOUT) != 0) {
		check_layout(control, body);
		return 0;
	}
	if ((control[0] & UNWRAPPED) != 0 && (control[0] & HOSTILE) != 0) {
		check_hostile(control, body);
		return 0;
	}
	if ((control[0] & UNWRAPPED) != 0) {
		check_unwrapped(control, body);
		return 0;
	}
	if (body.size() > FULL_DISK_BYTES)
		return -1;
	check_encoded(body, read_control(control, body.size()));
	return 0;
}
