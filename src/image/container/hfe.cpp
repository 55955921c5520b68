// HFE, the track format of the HxC and Gotek floppy emulators: a header, a
// list of tracks and, per track, the cells of both sides as the drive head
// would see them.  Version 3 has the same layout but mixes opcodes into
// the cells.  Sectors are found the way a floppy controller finds them, by
// their sync marks, whatever the header says the encoding is.
#include "image/container/container.hpp"
#include "image/container/mfm.hpp"
#include "image/container/mfm_track.hpp"
#include "image/little_endian.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The header: one 512-byte block, numbers little-endian.  The rpm (bytes
// 14-15), interface mode (16), write-allowed flag (20) and step mode (21)
// do not change how the cells are read.
constexpr std::size_t HFE_BLOCK_BYTES = 512;
constexpr std::size_t HFE_SIGNATURE_BYTES = sizeof HFE_SIGNATURE - 1;
constexpr std::size_t REVISION_AT = 8;
constexpr std::size_t TRACKS_AT = 9;
constexpr std::size_t SIDES_AT = 10;
constexpr std::size_t ENCODING_AT = 11;
constexpr std::size_t BIT_RATE_AT = 12;   // kbit/s
constexpr std::size_t TRACK_LIST_AT = 18; // in blocks
constexpr std::uint8_t SUPPORTED_REVISION = 0;
// The track-encoding byte says what the writer thought the tracks hold
// (0 ISO/IBM MFM, 0xFF unknown, which Greaseweazle writes by default).
// Neither HxC's own loader nor FlashFloppy reads it, and neither does this
// decoder: the tracks are searched for MFM sectors whatever it says.
constexpr std::uint8_t ISOIBM_MFM = 0;

// The cells of a double-density disk pass at 250 kbit/s.  Some writers
// store every cell twice and give twice the rate; above that no rate fits.
constexpr unsigned DOUBLED_RATE_FROM = 375;
constexpr unsigned HIGHEST_RATE = 750;

// The track list: per track, its first block (2) and the length of its
// data in bytes (2), both sides together, each side having half.
constexpr std::size_t TRACK_ENTRY_BYTES = 4;
// Track data alternates 256 bytes of side 0 with 256 bytes of side 1.
constexpr std::size_t SIDE_CHUNK_BYTES = 256;

// Version 3 opcodes, as they read once the byte's bits are put first cell
// first (in the file: 0x0F, 0x8F, 0x4F, 0xCF, 0x2F).  Their top four cells
// are ones, which MFM, with a zero between any two ones, never writes.
constexpr std::uint8_t OPCODE_MASK = 0xF0;
constexpr std::uint8_t OP_NOP = 0xF0;        // nothing: skip the byte
constexpr std::uint8_t OP_SETINDEX = 0xF1;   // the index pulse is here
constexpr std::uint8_t OP_SETBITRATE = 0xF2; // one byte follows: the new rate
constexpr std::uint8_t OP_SKIPBITS = 0xF3;   // a count n; the next byte's last 8 - n cells
constexpr std::uint8_t OP_RAND = 0xF4;       // a weak byte: its cells read at random

struct HfeHeader {
	bool version3;
	unsigned encoding;
	unsigned bit_rate;
};

// The bytes of one side within a track's data, each with its first cell
// in the top bit (HFE stores it in the bottom bit): as many of its
// side_bytes as the data holds, for a file may end within a track.
void gather_side(std::span<const std::uint8_t> track, std::size_t side_bytes, int head,
		 std::vector<std::uint8_t> &side)
{
	side.resize(side_bytes);
	for (std::size_t j = 0; j < side_bytes; j += SIDE_CHUNK_BYTES) {
		// Chunk j / 256 of the side is in block j / 256, at byte 2j.
		std::size_t at = 2 * j + static_cast<std::size_t>(head) * SIDE_CHUNK_BYTES;
		std::size_t count = std::min(SIDE_CHUNK_BYTES, side_bytes - j);
		std::size_t held = at < track.size() ? std::min(count, track.size() - at) : 0;
		reverse_bits_into(track.subspan(std::min(at, track.size()), held),
				  std::span(side).subspan(j));
		if (held < count) {
			side.resize(j + held);
			return;
		}
	}
}

// The cells of a version 3 side: the opcodes carried out, the cells of a
// weak byte taken as no flux and noted in weak (a sector holding one is
// not to be trusted even when its CRC agrees).
void cells_of_v3(std::span<const std::uint8_t> side, CellStream &cells, std::vector<CellRun> &weak)
{
	for (std::size_t i = 0; i < side.size(); i++) {
		std::uint8_t b = side[i];
		if ((b & OPCODE_MASK) != OPCODE_MASK) {
			append_cells(cells, b, CELLS_PER_STREAM_BYTE);
			continue;
		}
		switch (b) {
		case OP_SETBITRATE:
			i++; // the rate does not change which cells there are
			break;
		case OP_SKIPBITS:
			if (i + 2 < side.size()) {
				unsigned skip = std::min<unsigned>(side[i + 1], CELLS_PER_STREAM_BYTE);
				append_cells(cells, side[i + 2], CELLS_PER_STREAM_BYTE - skip);
			}
			i += 2;
			break;
		case OP_RAND:
			weak.push_back({cell_count(cells), cell_count(cells) + CELLS_PER_STREAM_BYTE});
			append_cells(cells, 0, CELLS_PER_STREAM_BYTE);
			break;
		case OP_NOP:
		case OP_SETINDEX:
		default: // no cells either
			break;
		}
	}
}

// Every other cell of a side written with each cell twice, to its very
// last cell: a track need not end on a byte boundary, and what lies at its
// end runs on into its start.
void halve_cells(const CellStream &doubled, CellStream &cells)
{
	std::span<const std::uint8_t> bytes(doubled.bytes);
	std::size_t pairs = bytes.size() / 2;
	for (std::size_t i = 0; i < pairs; i++)
		append_cells(cells, mfm_data_byte(cells_at(bytes, 2 * i * CELLS_PER_STREAM_BYTE)),
			     CELLS_PER_STREAM_BYTE);
	// At most 15 cells are left: an odd last byte and the cells of a byte
	// begun.
	std::uint32_t rest = doubled.pending;
	unsigned rest_cells = doubled.pending_cells;
	if (bytes.size() % 2 != 0) {
		rest |= static_cast<std::uint32_t>(bytes.back()) << rest_cells;
		rest_cells += CELLS_PER_STREAM_BYTE;
	}
	for (unsigned k = 0; k + 1 < rest_cells; k += 2)
		append_cells(cells, rest >> (rest_cells - 1 - k), 1);
}

// The cells of one side as a closed track (see close_track), and its weak
// cells; returns the number of the track's own cells.
std::size_t side_cells(const HfeHeader &h, std::vector<std::uint8_t> &side, CellStream &cells,
		       std::vector<CellRun> &weak)
{
	clear_cells(cells);
	weak.clear();
	bool doubled = h.bit_rate >= DOUBLED_RATE_FROM;
	// The cells as stored, which are the track's own unless doubled.
	CellStream doubled_cells;
	CellStream &stored = doubled ? doubled_cells : cells;
	if (h.version3)
		cells_of_v3(side, stored, weak);
	else
		stored.bytes.swap(side);
	if (doubled) {
		halve_cells(doubled_cells, cells);
		for (CellRun &w : weak)
			w = {w.from / 2, (w.to + 1) / 2};
	}
	return close_track(cells);
}

// The bytes of a track's data that hold the cells of both sides: whole
// blocks, then in a last partial block the rest of side 0 and of side 1.
std::size_t track_data_bytes(std::size_t side_bytes)
{
	std::size_t rest = side_bytes % SIDE_CHUNK_BYTES;
	return side_bytes / SIDE_CHUNK_BYTES * HFE_BLOCK_BYTES + (rest != 0 ? SIDE_CHUNK_BYTES + rest : 0);
}

// The header's verdict: the file's layout, or why it cannot be read.
Result<HfeHeader> check_header(std::span<const std::uint8_t> file)
{
	if (file.size() < HFE_BLOCK_BYTES)
		return Refusal{"HFE file truncated in its header"};
	HfeHeader h;
	h.version3 = std::memcmp(file.data(), HFE_V3_SIGNATURE, HFE_SIGNATURE_BYTES) == 0;
	if (!h.version3 && std::memcmp(file.data(), HFE_SIGNATURE, HFE_SIGNATURE_BYTES) != 0)
		return Refusal{"not an HFE file"};
	if (file[REVISION_AT] != SUPPORTED_REVISION)
		return Refusal{"HFE format revision " + std::to_string(file[REVISION_AT]) +
			       " is not supported"};
	h.encoding = file[ENCODING_AT];
	h.bit_rate = read_le16(file, BIT_RATE_AT);
	if (h.bit_rate > HIGHEST_RATE)
		return Refusal{"HFE bit rate " + std::to_string(h.bit_rate) +
			       " kbit/s is too high for a double-density disk (250 kbit/s)"};
	if (file[SIDES_AT] != DISK_HEADS) {
		unsigned sides = file[SIDES_AT];
		return Refusal{"HFE file has " + std::to_string(sides) + (sides == 1 ? " side" : " sides") +
			       ", not 2"};
	}
	return h;
}

} // namespace

Result<ContainerRead> read_hfe(std::span<const std::uint8_t> file, const RunEach &)
{
	Result<HfeHeader> checked = check_header(file);
	if (!checked.ok())
		return Refusal{checked.reason()};
	const HfeHeader &header = checked.value();
	// The track list, as far as the file holds it: a file cut short holds
	// the first tracks only.
	std::size_t list_at = read_le16(file, TRACK_LIST_AT) * HFE_BLOCK_BYTES;
	std::size_t tracks = file[TRACKS_AT];
	if (!within(file, list_at, TRACK_ENTRY_BYTES))
		return Refusal{"HFE track list outside the file"};
	tracks = std::min(tracks, (file.size() - list_at) / TRACK_ENTRY_BYTES);

	ContainerRead read;
	std::vector<std::uint8_t> side;
	std::vector<CellRun> weak;
	CellStream cells;
	// The copies of the last side of each head decoded: a hostile file
	// may name one block of cells for every track, which is then decoded
	// once.
	struct DecodedSide {
		std::size_t start = SIZE_MAX;
		std::size_t side_bytes = 0;
		std::vector<SectorCopy> copies;
	};
	std::array<DecodedSide, DISK_HEADS> decoded;
	for (std::size_t c = 0; c < tracks; c++) {
		std::size_t entry = list_at + c * TRACK_ENTRY_BYTES;
		std::size_t start = read_le16(file, entry) * HFE_BLOCK_BYTES;
		std::size_t side_bytes = read_le16(file, entry + 2) / 2;
		if (start >= file.size() && side_bytes != 0)
			continue; // cut off before the track: not held
		std::span<const std::uint8_t> data = file.subspan(std::min(start, file.size()));
		data = data.first(std::min(data.size(), track_data_bytes(side_bytes)));
		int cylinder = static_cast<int>(c);
		for (int h = 0; h < DISK_HEADS; h++) {
			read.tracks.push_back({cylinder, h, ""});
			DecodedSide &d = decoded[static_cast<std::size_t>(h)];
			if (d.start != start || d.side_bytes != side_bytes) {
				d = {start, side_bytes, {}};
				gather_side(data, side_bytes, h, side);
				if (!side.empty()) {
					bool cut = side.size() < side_bytes;
					std::size_t track_cells = side_cells(header, side, cells, weak);
					d.copies = side_copies(cells.bytes, track_cells,
							       {cylinder, h, {}, weak, cut});
				}
			}
			file_copies(read, d.copies, cylinder, h);
		}
	}
	// A file without a single sector was not written from an MFM disk;
	// what its header claims is then the likely explanation.
	if (header.encoding != ISOIBM_MFM && !any_sector_found(read))
		return Refusal{"HFE track encoding " + std::to_string(header.encoding) +
			       ": no track holds an ISO/IBM MFM sector"};
	return read;
}
