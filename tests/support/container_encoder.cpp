#include "container_encoder.hpp"

#include "image/little_endian.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Sector = std::array<std::uint8_t, 512>;

constexpr int CYLINDERS = 80;
constexpr int SECTORS = 9;
constexpr std::size_t SECTOR_BYTES = 512;
constexpr std::size_t TRACK_BYTES = SECTORS * SECTOR_BYTES;
constexpr int SIZE_CODE_512 = 2;

// The IBM double-density track of nine 512-byte sectors: gap 4a, index
// mark, gap 1, then per sector a zero run, the ID, gap 2, a zero run, the
// data and gap 3; gap 4b fills the rest of the turn.
constexpr std::uint8_t GAP_BYTE = 0x4E;
constexpr std::size_t GAP4A_BYTES = 80;
constexpr std::size_t ZERO_RUN_BYTES = 12;
constexpr std::size_t GAP1_BYTES = 50;
constexpr std::size_t GAP2_BYTES = 22;
constexpr std::size_t GAP3_BYTES = 84;
constexpr std::uint16_t INDEX_SYNC = 0x5224; // 0xC2 with a clock cell missing
constexpr std::uint8_t INDEX_SYNC_BYTE = 0xC2;
constexpr std::uint8_t INDEX_MARK = 0xFC;
constexpr std::uint16_t SYNC = 0x4489; // 0xA1 with a clock cell missing
constexpr std::uint8_t SYNC_BYTE = 0xA1;
constexpr int SYNCS = 3;
constexpr std::uint8_t ID_MARK = 0xFE;
constexpr std::uint8_t DATA_MARK = 0xFB;
constexpr std::size_t MARKED_DATA_BYTES = SYNCS + 1 + SECTOR_BYTES + 2; // syncs, mark, data, CRC

constexpr std::size_t HFE_BLOCK = 512;
constexpr std::size_t HFE_CHUNK = 256;
constexpr std::uint16_t HFE_RPM = 300;
constexpr std::uint8_t HFE_SHUGART_DD = 7;    // interface mode: a generic Shugart drive
constexpr std::uint8_t HFE_TRACK0_OWN = 0x00; // the track 0 encoding byte applies

constexpr const char IMD_HEADER[] = "IMD 1.18: 01/02/2024 12:00:00\r\ntonerip test disk\r\n";
constexpr std::uint8_t IMD_COMMENT_END = 0x1A;
constexpr std::uint8_t IMD_CYLINDER_MAP = 0x80;
constexpr std::uint8_t IMD_HEAD_MAP = 0x40;
constexpr std::uint8_t IMD_NORMAL = 1;
constexpr std::uint8_t IMD_COMPRESSED = 2;

// The CRC a floppy controller writes, one bit at a time.
std::uint16_t crc16_bitwise(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0xFFFF)
{
	for (std::uint8_t b : bytes) {
		crc ^= static_cast<std::uint16_t>(b << 8);
		for (int i = 0; i < 8; i++)
			crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? crc << 1 ^ 0x1021 : crc << 1);
	}
	return crc;
}

// The fault of that kind at sector s, or with s 0 at any sector of the
// track, if there is one.
const SectorFault *find_fault(const std::vector<SectorFault> &faults, FaultKind kind, int c, int h, int s)
{
	for (const SectorFault &f : faults)
		if (f.kind == kind && f.cylinder == c && f.head == h && (s == 0 || f.sector == s))
			return &f;
	return nullptr;
}

int fault_value(const std::vector<SectorFault> &faults, FaultKind kind, int c, int h, int s, int otherwise)
{
	const SectorFault *f = find_fault(faults, kind, c, h, s);
	return f != nullptr ? f->value : otherwise;
}

// Sector s of cylinder c, head h of the raw image; past its end, zero, and
// a cylinder past the raw disk is filled with its number.
Sector raw_sector(std::span<const std::uint8_t> raw, int c, int h, int s)
{
	Sector out{};
	if (c >= CYLINDERS) {
		out.fill(static_cast<std::uint8_t>(c));
		return out;
	}
	std::size_t at = TRACK_BYTES * static_cast<std::size_t>(2 * c + h) +
			 SECTOR_BYTES * static_cast<std::size_t>(s - 1);
	for (std::size_t i = 0; i < SECTOR_BYTES && at + i < raw.size(); i++)
		out[i] = raw[at + i];
	return out;
}

Sector xor_bytes(Sector data, int value)
{
	for (std::uint8_t &b : data)
		b ^= static_cast<std::uint8_t>(value);
	return data;
}

// The cells of one side, the first of each byte in its lowest bit as HFE
// has them.
struct Cells {
	Bytes bytes;
	std::size_t count = 0;
	bool last_bit = false;
};

void put_cell(Cells &c, bool cell)
{
	if (c.count % 8 == 0)
		c.bytes.push_back(0);
	c.bytes.back() |= static_cast<std::uint8_t>((cell ? 1 : 0) << (c.count % 8));
	c.count++;
}

void put_cells(Cells &c, std::uint16_t cells)
{
	for (int i = 15; i >= 0; i--)
		put_cell(c, (cells >> i & 1) != 0);
}

void put_byte(Cells &c, std::uint8_t b)
{
	put_cells(c, mfm_encode_byte(b, c.last_bit));
	c.last_bit = (b & 1) != 0;
}

void put_run(Cells &c, std::uint8_t b, std::size_t n)
{
	for (std::size_t i = 0; i < n; i++)
		put_byte(c, b);
}

void put_sync(Cells &c, std::uint16_t pattern, std::uint8_t byte)
{
	put_cells(c, pattern);
	c.last_bit = (byte & 1) != 0;
}

// Syncs, mark, the body and its CRC (XOR crc_flip).
void put_record(Cells &c, std::uint8_t mark, std::span<const std::uint8_t> body, int crc_flip)
{
	const std::uint8_t head[] = {SYNC_BYTE, SYNC_BYTE, SYNC_BYTE, mark};
	std::uint16_t crc = crc16_bitwise(body, crc16_bitwise(head));
	crc ^= static_cast<std::uint16_t>(crc_flip);
	for (int i = 0; i < SYNCS; i++)
		put_sync(c, SYNC, SYNC_BYTE);
	put_byte(c, mark);
	for (std::uint8_t b : body)
		put_byte(c, b);
	put_byte(c, static_cast<std::uint8_t>(crc >> 8));
	put_byte(c, static_cast<std::uint8_t>(crc));
}

// A sector with the faults that f gives it.
void put_sector(Cells &c, const std::vector<SectorFault> &f, int cyl, int head, int s, const Sector &data)
{
	const std::uint8_t id[] = {
		static_cast<std::uint8_t>(fault_value(f, FAULT_ID_CYLINDER, cyl, head, s, cyl)),
		static_cast<std::uint8_t>(head),
		static_cast<std::uint8_t>(fault_value(f, FAULT_ID_SECTOR, cyl, head, s, s)),
		static_cast<std::uint8_t>(fault_value(f, FAULT_SIZE_CODE, cyl, head, s, SIZE_CODE_512)),
	};
	put_run(c, 0x00, ZERO_RUN_BYTES);
	put_record(c, ID_MARK, id, find_fault(f, FAULT_ID_CRC, cyl, head, s) != nullptr ? 0x0101 : 0);
	put_run(c, GAP_BYTE, GAP2_BYTES);
	put_run(c, 0x00, ZERO_RUN_BYTES);
	if (find_fault(f, FAULT_NO_DATA, cyl, head, s) != nullptr)
		put_run(c, GAP_BYTE, MARKED_DATA_BYTES);
	else
		put_record(
			c,
			static_cast<std::uint8_t>(fault_value(f, FAULT_DATA_MARK, cyl, head, s, DATA_MARK)),
			data, find_fault(f, FAULT_DATA_CRC, cyl, head, s) != nullptr ? 0x8001 : 0);
	put_run(c, GAP_BYTE, GAP3_BYTES);
}

// The side byte of the 100th data byte of sector s (first cell at a byte
// boundary, no skew, no rotation): gap 4a, the index area and gap 1, whole
// sectors before it, then its ID part and the syncs and mark of its data.
std::size_t weak_byte_at(int s)
{
	constexpr std::size_t INDEX_AREA = GAP4A_BYTES + ZERO_RUN_BYTES + SYNCS + 1 + GAP1_BYTES;
	constexpr std::size_t ID_PART = ZERO_RUN_BYTES + SYNCS + 1 + 6 + GAP2_BYTES + ZERO_RUN_BYTES;
	constexpr std::size_t SECTOR = ID_PART + MARKED_DATA_BYTES + GAP3_BYTES;
	std::size_t data_byte =
		INDEX_AREA + SECTOR * static_cast<std::size_t>(s - 1) + ID_PART + SYNCS + 1 + 100;
	return 2 * data_byte; // 16 cells a byte, 8 to a side byte
}

// Each cell twice (bit i of a byte, in HFE's order, into bits 2i and 2i + 1).
Bytes doubled_cells(const Bytes &side)
{
	Bytes out;
	for (std::uint8_t b : side) {
		unsigned twice = 0;
		for (int i = 0; i < 8; i++)
			twice |= (b >> i & 1u) * 3u << 2 * i;
		out.push_back(static_cast<std::uint8_t>(twice));
		out.push_back(static_cast<std::uint8_t>(twice >> 8));
	}
	return out;
}

// The version 3 opcodes as the file stores them, the first cell in the
// lowest bit: 0xF0 to 0xF4 with their bits the other way round.
constexpr std::uint8_t V3_NOP = 0x0F;
constexpr std::uint8_t V3_SETINDEX = 0x8F;
constexpr std::uint8_t V3_SETBITRATE = 0x4F;
constexpr std::uint8_t V3_SKIPBITS = 0xCF;
constexpr std::uint8_t V3_RAND = 0x2F;
constexpr std::uint8_t V3_RATE_250K = 0x12; // 72 (36 MHz / 2 / 250 kHz), stored the same way
constexpr std::uint8_t V3_SKIP_4 = 0x20;    // 4, stored the same way

// A side with the opcodes of HfeOptions::opcodes.  Byte i of the side is
// preceded by a NOP where i % 701 is 300, and is split in two where i %
// 997 is 500: SKIPBITS 4 and a byte whose last four cells are its first
// four (the skipped four being ones, which no MFM byte holds), then the
// same for its last four.  The sector's weak byte is the 100th of its
// data, found here by position: the encoder's track layout puts sector s's
// data at a fixed place once the index area is passed.
Bytes with_opcodes(const Bytes &side, const HfeOptions &o, int cyl, int head)
{
	Bytes out{V3_SETINDEX, V3_SETBITRATE, V3_RATE_250K};
	std::vector<std::size_t> weak;
	for (const SectorFault &f : o.faults)
		if (f.kind == FAULT_WEAK_BYTE && f.cylinder == cyl && f.head == head)
			weak.push_back(weak_byte_at(f.sector) * (o.doubled ? 2 : 1));
	for (std::size_t i = 0; i < side.size(); i++) {
		if (i % 701 == 300)
			out.push_back(V3_NOP);
		if (std::find(weak.begin(), weak.end(), i) != weak.end()) {
			out.push_back(V3_RAND);
		} else if (i % 997 == 500) {
			out.insert(out.end(),
				   {V3_SKIPBITS, V3_SKIP_4, static_cast<std::uint8_t>(0x0F | side[i] << 4),
				    V3_SKIPBITS, V3_SKIP_4,
				    static_cast<std::uint8_t>(0x0F | (side[i] & 0xF0))});
		} else {
			out.push_back(side[i]);
		}
	}
	return out;
}

// The cells of one side of a track, in HFE's bit order.
Bytes side_cells(std::span<const std::uint8_t> raw, const HfeOptions &o, int cyl, int head)
{
	Cells c;
	int skew = (2 * cyl + head) * o.skew_step % 16;
	for (int i = 0; i < skew; i++)
		put_cell(c, i % 2 == 0);
	put_run(c, GAP_BYTE, GAP4A_BYTES);
	put_run(c, 0x00, ZERO_RUN_BYTES);
	for (int i = 0; i < SYNCS; i++)
		put_sync(c, INDEX_SYNC, INDEX_SYNC_BYTE);
	put_byte(c, INDEX_MARK);
	put_run(c, GAP_BYTE, GAP1_BYTES);
	for (int s = 1; s <= SECTORS; s++)
		if (find_fault(o.faults, FAULT_DROP, cyl, head, s) == nullptr)
			put_sector(c, o.faults, cyl, head, s, raw_sector(raw, cyl, head, s));
	// Second copies are sound, whatever the first is.
	for (const SectorFault &f : o.faults)
		if (f.kind == FAULT_SECOND_COPY && f.cylinder == cyl && f.head == head)
			put_sector(c, {}, cyl, head, f.sector,
				   xor_bytes(raw_sector(raw, cyl, head, f.sector), f.value));
	while (c.bytes.size() < o.side_bytes)
		put_byte(c, GAP_BYTE);
	c.bytes.resize(o.side_bytes);
	if (c.bytes.empty())
		return c.bytes;
	for (std::size_t i = 0; i < o.wrap_bytes; i++)
		c.bytes.push_back(c.bytes[i % o.side_bytes]);
	std::rotate(c.bytes.begin(),
		    c.bytes.begin() + static_cast<std::ptrdiff_t>(o.rotate_bytes % c.bytes.size()),
		    c.bytes.end());
	if (o.doubled)
		c.bytes = doubled_cells(c.bytes);
	if (o.opcodes)
		c.bytes = with_opcodes(c.bytes, o, cyl, head);
	return c.bytes;
}

// Both sides in blocks of 256 bytes of side 0, then 256 of side 1.
void put_track(Bytes &file, const Bytes &side0, const Bytes &side1)
{
	for (std::size_t j = 0; j < side0.size(); j += HFE_CHUNK) {
		for (const Bytes *side : {&side0, &side1}) {
			std::size_t n = std::min(HFE_CHUNK, side->size() - j);
			file.insert(file.end(), side->begin() + static_cast<std::ptrdiff_t>(j),
				    side->begin() + static_cast<std::ptrdiff_t>(j + n));
			file.resize(file.size() + HFE_CHUNK - n, 0);
		}
	}
}

// The 512-byte header, field by field, the unused rest 0xFF.
void put_hfe_header(Bytes &file, const HfeOptions &o, std::uint16_t list_block)
{
	file.assign(HFE_BLOCK, 0xFF);
	std::memcpy(file.data(), o.signature.data(), std::min<std::size_t>(o.signature.size(), 8));
	file[8] = static_cast<std::uint8_t>(o.revision);
	file[9] = static_cast<std::uint8_t>(o.cylinders); // number of tracks
	file[10] = static_cast<std::uint8_t>(o.sides);
	file[11] = static_cast<std::uint8_t>(o.encoding);
	put_le16(&file[12], static_cast<std::uint16_t>(o.bit_rate));
	put_le16(&file[14], HFE_RPM);
	file[16] = HFE_SHUGART_DD; // interface mode
	file[17] = 0;              // unused
	put_le16(&file[HFE_TRACK_LIST_FIELD], list_block);
	// 20 and 21, write allowed and single step, stay 0xFF: yes and yes.
	// 22 to 25: per side, 0x00 and the encoding of track 0 when it has
	// one of its own.
	for (std::size_t h = 0; h < 2; h++) {
		if (o.track0_encoding[h] >= 0) {
			file[22 + 2 * h] = HFE_TRACK0_OWN;
			file[23 + 2 * h] = static_cast<std::uint8_t>(o.track0_encoding[h]);
		}
	}
}

bool dropped_track(const std::vector<SectorFault> &faults, int c, int h)
{
	return find_fault(faults, FAULT_DROP_TRACK, c, h, 0) != nullptr;
}

void put_imd_track(Bytes &file, std::span<const std::uint8_t> raw, const ImdOptions &o, int c, int h)
{
	const std::vector<SectorFault> &f = o.faults;
	std::vector<int> order;
	for (int s : o.interleave)
		if (find_fault(f, FAULT_DROP, c, h, s) == nullptr)
			order.push_back(s);
	std::vector<Sector> data;
	for (int s : order)
		data.push_back(raw_sector(raw, c, h, s));
	std::vector<int> numbers;
	for (int s : order)
		numbers.push_back(fault_value(f, FAULT_ID_SECTOR, c, h, s, s));
	// Second copies are sound, whatever the first is.
	std::size_t first_copies = order.size();
	for (const SectorFault &copy : f) {
		if (copy.kind == FAULT_SECOND_COPY && copy.cylinder == c && copy.head == h) {
			order.push_back(copy.sector);
			numbers.push_back(copy.sector);
			data.push_back(xor_bytes(raw_sector(raw, c, h, copy.sector), copy.value));
		}
	}
	int size_code = fault_value(f, FAULT_SIZE_CODE, c, h, 0, SIZE_CODE_512);
	bool cylinder_map = o.cylinder_map || find_fault(f, FAULT_ID_CYLINDER, c, h, 0) != nullptr;

	file.push_back(static_cast<std::uint8_t>(fault_value(f, FAULT_TRACK_MODE, c, h, 0, o.mode)));
	file.push_back(static_cast<std::uint8_t>(c));
	file.push_back(static_cast<std::uint8_t>(h | (cylinder_map ? IMD_CYLINDER_MAP : 0) |
						 (o.head_map ? IMD_HEAD_MAP : 0)));
	file.push_back(static_cast<std::uint8_t>(order.size()));
	file.push_back(static_cast<std::uint8_t>(size_code));
	for (int n : numbers)
		file.push_back(static_cast<std::uint8_t>(n));
	for (std::size_t i = 0; cylinder_map && i < order.size(); i++) {
		int named = i < first_copies ? fault_value(f, FAULT_ID_CYLINDER, c, h, order[i], c) : c;
		file.push_back(static_cast<std::uint8_t>(named));
	}
	if (o.head_map)
		file.insert(file.end(), order.size(), static_cast<std::uint8_t>(h));

	std::size_t sector_bytes = std::size_t{128} << size_code;
	for (std::size_t i = 0; i < order.size(); i++) {
		const Sector &d = data[i];
		bool uniform = std::all_of(d.begin(), d.end(), [&](std::uint8_t b) { return b == d[0]; });
		int otherwise =
			o.compress && uniform && sector_bytes == SECTOR_BYTES ? IMD_COMPRESSED : IMD_NORMAL;
		int type = i < first_copies ? fault_value(f, FAULT_RECORD_TYPE, c, h, order[i], otherwise)
					    : otherwise;
		file.push_back(static_cast<std::uint8_t>(type));
		if (type == 0)
			continue;
		if (type % 2 == 0) {
			file.push_back(d[0]);
			continue;
		}
		for (std::size_t j = 0; j < sector_bytes; j++)
			file.push_back(j < SECTOR_BYTES ? d[j] : 0);
	}
}

} // namespace

std::uint16_t mfm_encode_byte(std::uint8_t byte, bool previous_bit)
{
	unsigned cells = 0;
	bool last = previous_bit;
	for (int i = 7; i >= 0; i--) {
		bool data = (byte >> i & 1) != 0;
		bool clock = !last && !data;
		cells = cells << 2 | (clock ? 2u : 0u) | (data ? 1u : 0u);
		last = data;
	}
	return static_cast<std::uint16_t>(cells);
}

std::vector<std::uint8_t> encode_hfe(std::span<const std::uint8_t> raw, const HfeOptions &o)
{
	std::size_t list_blocks = std::max<std::size_t>(
		1, (static_cast<std::size_t>(o.cylinders) * 4 + HFE_BLOCK - 1) / HFE_BLOCK);
	Bytes file;
	put_hfe_header(file, o, 1);
	file.resize(HFE_BLOCK * (1 + list_blocks), 0xFF);
	for (int c = 0; c < o.cylinders; c++) {
		Bytes side0, side1;
		if (!dropped_track(o.faults, c, 0) && !dropped_track(o.faults, c, 1)) {
			side0 = side_cells(raw, o, c, 0);
			side1 = side_cells(raw, o, c, 1);
		}
		std::size_t entry =
			HFE_FIRST_TRACK_ENTRY + static_cast<std::size_t>(c) * HFE_TRACK_ENTRY_BYTES;
		put_le16(&file[entry], static_cast<std::uint16_t>(file.size() / HFE_BLOCK));
		put_le16(&file[entry + 2], static_cast<std::uint16_t>(2 * side0.size()));
		put_track(file, side0, side1);
	}
	return file;
}

std::vector<std::uint8_t> encode_imd(std::span<const std::uint8_t> raw, const ImdOptions &o)
{
	Bytes file(IMD_HEADER, IMD_HEADER + sizeof IMD_HEADER - 1);
	file.push_back(IMD_COMMENT_END);
	for (int c = 0; c < o.cylinders + o.extra_cylinders; c++)
		for (int h = 0; h < o.heads; h++)
			if (!dropped_track(o.faults, c, h))
				put_imd_track(file, raw, o, c, h);
	return file;
}

namespace {

constexpr double SCP_TICK_NS = 25;
constexpr double DD_CELL_NS = 2000;
constexpr double DD_RPM = 300;
constexpr std::uint8_t SCP_FLAG_INDEX = 0x01;
constexpr std::uint8_t SCP_FLAG_360_RPM = 0x04;
constexpr std::size_t SCP_TRACK_TABLE = 0x10;
constexpr std::size_t SCP_TRACK_ENTRIES = 168;
constexpr std::uint16_t SCP_MAX_FLUX = 0xFFFF;
constexpr double TWO_PI = 6.283185307179586;

// A small generator of its own, so that a seed gives the same file on any
// host and library.
struct Random {
	std::uint64_t state;
	double uniform() // -1 to 1
	{
		state ^= state << 13;
		state ^= state >> 7;
		state ^= state << 17;
		return static_cast<double>(state >> 11) / static_cast<double>(std::uint64_t{1} << 52) - 1;
	}
};

// One revolution of a side's cells (HFE bit order) as big-endian flux
// intervals; returns the revolution's ticks.
std::uint32_t put_flux(Bytes &flux, const Bytes &cells, const ScpOptions &o, FluxNoise &noise)
{
	double cell_ticks = DD_CELL_NS * DD_RPM / o.rpm / (SCP_TICK_NS * (o.resolution + 1));
	double total = 0;
	for (std::uint32_t value : flux_intervals(cells, cell_ticks, noise, o.silent_cells)) {
		total += value;
		for (; value > SCP_MAX_FLUX; value -= 65536)
			flux.insert(flux.end(), {0, 0});
		flux.push_back(static_cast<std::uint8_t>(value >> 8));
		flux.push_back(static_cast<std::uint8_t>(value));
	}
	return static_cast<std::uint32_t>(std::lround(total));
}

} // namespace

FluxNoise flux_noise(double jitter, double drift, std::uint32_t seed, double waver, double waver_cycles)
{
	return {jitter, drift, seed * 0x9E3779B97F4A7C15u + 1, waver, waver_cycles};
}

std::vector<std::uint32_t> flux_intervals(const std::vector<std::uint8_t> &cells, double cell_ticks,
					  FluxNoise &noise, std::size_t silent_cells)
{
	Random random{noise.state};
	std::vector<std::uint32_t> intervals;
	std::size_t count = cells.size() * 8;
	std::size_t last = 0; // the cell after the last transition
	double moved = 0;     // the last transition's shift
	for (std::size_t i = 0; i < count; i++) {
		if ((cells[i / 8] >> (i % 8) & 1) == 0 || i < silent_cells)
			continue;
		// The speed where the transition lies stands for the few cells
		// since the last one.
		double speed = 1;
		double turn = static_cast<double>(i) / static_cast<double>(count);
		if (noise.drift != 0)
			speed += noise.drift * std::sin(TWO_PI * turn);
		if (noise.waver != 0)
			speed += noise.waver * std::sin(TWO_PI * noise.waver_cycles * turn);
		double shift = noise.jitter != 0 ? noise.jitter * cell_ticks * random.uniform() : 0;
		double since = static_cast<double>(i + 1 - last) * cell_ticks / speed;
		intervals.push_back(
			static_cast<std::uint32_t>(std::max(1.0, std::floor(since + shift - moved + 0.5))));
		moved = shift;
		last = i + 1;
	}
	noise.state = random.state;
	return intervals;
}

std::vector<std::uint8_t> track_side_cells(std::span<const std::uint8_t> raw,
					   const std::vector<SectorFault> &faults, int cylinder, int head)
{
	return side_cells(raw, {.faults = faults}, cylinder, head);
}

std::vector<std::uint8_t> encode_scp(std::span<const std::uint8_t> raw, const ScpOptions &o)
{
	Bytes file(SCP_TRACK_TABLE + 4 * SCP_TRACK_ENTRIES, 0);
	std::memcpy(file.data(), "SCP", 3);
	file[3] = 0x19; // version 1.9
	file[4] = 0x80; // disk type: "other"
	file[5] = static_cast<std::uint8_t>(o.revolutions);
	file[6] = 0;
	file[7] = static_cast<std::uint8_t>(o.last_track);
	file[8] = SCP_FLAG_INDEX | (o.rpm >= 330 ? SCP_FLAG_360_RPM : 0); // flags
	file[9] = 0;                                                      // 16-bit flux values
	file[10] = static_cast<std::uint8_t>(o.heads);
	file[11] = static_cast<std::uint8_t>(o.resolution);
	FluxNoise noise = flux_noise(o.jitter, o.drift, o.seed, o.waver, o.waver_cycles);
	for (int t = 0; t <= o.last_track && t < 2 * CYLINDERS; t++) {
		int c = t / 2, h = t % 2;
		if (find_fault(o.faults, FAULT_DROP_TRACK, c, h, 0) != nullptr)
			continue;
		std::size_t at = file.size();
		put_le32(&file[SCP_TRACK_TABLE + 4 * static_cast<std::size_t>(t)],
			 static_cast<std::uint32_t>(at));
		file.insert(file.end(), {'T', 'R', 'K', static_cast<std::uint8_t>(t)});
		file.resize(file.size() + 12 * static_cast<std::size_t>(o.revolutions), 0);
		// The cells of a turn with the faults and, where only one turn
		// has them, without.
		const Bytes faulty = side_cells(raw, {.faults = o.faults}, c, h);
		const Bytes sound = o.faulty_revolution < 0 ? faulty : side_cells(raw, {}, c, h);
		for (int r = 0; r < o.revolutions; r++) {
			bool with_faults = o.faulty_revolution < 0 || o.faulty_revolution == r;
			std::size_t flux_at = file.size();
			Bytes flux;
			std::uint32_t ticks = put_flux(flux, with_faults ? faulty : sound, o, noise);
			file.insert(file.end(), flux.begin(), flux.end());
			std::size_t entry = at + 4 + 12 * static_cast<std::size_t>(r);
			put_le32(&file[entry], ticks);
			put_le32(&file[entry + 4], static_cast<std::uint32_t>(flux.size() / 2));
			put_le32(&file[entry + 8], static_cast<std::uint32_t>(flux_at - at));
		}
	}
	std::uint32_t sum = 0;
	for (std::size_t i = SCP_TRACK_TABLE; i < file.size(); i++)
		sum += file[i];
	put_le32(&file[12], sum);
	return file;
}
