// HFE version 1, the track format of the HxC and Gotek floppy emulators: a
// header, a list of tracks and, per track, the cells of both sides as the
// drive head would see them.  Sectors are found the way a floppy
// controller finds them, by their sync marks.
#include "image/container/container.hpp"
#include "image/container/mfm.hpp"
#include "image/container/sector_grid.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {

// The header: one 512-byte block, numbers little-endian.  The bit rate
// (bytes 12-13), rpm (14-15), interface mode (16), write-allowed flag (20)
// and step mode (21) do not change how the cells are read.
constexpr std::size_t HFE_BLOCK_BYTES = 512;
constexpr std::size_t SIGNATURE_BYTES = 8;
constexpr std::size_t REVISION_AT = 8;
constexpr std::size_t TRACKS_AT = 9;
constexpr std::size_t SIDES_AT = 10;
constexpr std::size_t ENCODING_AT = 11;
constexpr std::size_t TRACK_LIST_AT = 18; // in blocks
// Track 0 may be written in another encoding: per side a flag byte, 0x00
// when the encoding byte after it applies.
constexpr std::size_t TRACK0_ENCODING_AT = 22;
constexpr std::size_t TRACK0_PAIR_BYTES = 2;
constexpr std::uint8_t TRACK0_ENCODING_ON = 0x00;
constexpr std::uint8_t SUPPORTED_REVISION = 0;
constexpr std::uint8_t ISOIBM_MFM = 0;

// The track list: per track, its first block (2) and the length of its
// data in bytes (2), both sides together, each side having half.
constexpr std::size_t TRACK_ENTRY_BYTES = 4;
// Track data alternates 256 bytes of side 0 with 256 bytes of side 1.
constexpr std::size_t SIDE_CHUNK_BYTES = 256;

constexpr std::uint8_t ID_MARK = 0xFE;
constexpr std::uint8_t DATA_MARK = 0xFB;
constexpr std::uint8_t DELETED_DATA_MARK = 0xF8;
constexpr std::size_t ID_FIELD_BYTES = 4; // cylinder, head, sector, size code
constexpr std::size_t CRC_BYTES = 2;
constexpr std::size_t ID_RECORD_BYTES = ID_FIELD_BYTES + CRC_BYTES;
constexpr std::size_t DATA_RECORD_BYTES = SECTOR_BYTES + CRC_BYTES;

constexpr std::size_t MARK_CELLS = (SYNC_COUNT + 1) * CELLS_PER_BYTE; // the syncs and the mark
constexpr std::size_t ID_RECORD_CELLS = ID_RECORD_BYTES * CELLS_PER_BYTE;
constexpr std::size_t DATA_RECORD_CELLS = DATA_RECORD_BYTES * CELLS_PER_BYTE;
// The IBM layout puts 22 gap bytes and 12 zero bytes between an ID and its
// data; a controller gives up on the data a few dozen bytes after the ID.
constexpr std::size_t DATA_SEARCH_CELLS = 64 * CELLS_PER_BYTE;
// A track is a circle: a record whose mark lies before the end of the
// cells continues at their start.  The cells of a side are followed by a
// copy of their start, long enough for any record read from such a mark.
constexpr std::size_t WRAP_CELLS =
	MARK_CELLS + ID_RECORD_CELLS + DATA_SEARCH_CELLS + MARK_CELLS + DATA_RECORD_CELLS;
constexpr std::size_t WRAP_BYTES = WRAP_CELLS / CELLS_PER_STREAM_BYTE + 1;

unsigned read_le16(std::span<const std::uint8_t> file, std::size_t at)
{
	return file[at] | static_cast<unsigned>(file[at + 1]) << 8;
}

std::string encoding_reason(unsigned encoding)
{
	return "HFE track encoding " + std::to_string(encoding) + " is not supported (only ISO/IBM MFM)";
}

// The mark after the three syncs that begin at cell at, or -1 where there
// are not three.
int mark_at(std::span<const std::uint8_t> cells, std::size_t at)
{
	if (at + MARK_CELLS > cells.size() * CELLS_PER_STREAM_BYTE)
		return -1;
	for (int k = 1; k < SYNC_COUNT; k++)
		if (cells_at(cells, at + static_cast<std::size_t>(k) * CELLS_PER_BYTE) != MFM_SYNC)
			return -1;
	return mfm_byte_at(cells, at + SYNC_COUNT * CELLS_PER_BYTE);
}

// Decodes the bytes of a record from cell at on; returns 0 when its CRC,
// the last two bytes, matches the mark and the bytes before it.
int read_record(std::span<const std::uint8_t> cells, std::size_t at, std::uint8_t mark,
		std::span<std::uint8_t> record)
{
	decode_mfm_bytes(cells, at, record);
	const std::uint8_t head[] = {SYNC_BYTE, SYNC_BYTE, SYNC_BYTE, mark};
	return crc16_ccitt(record, crc16_ccitt(head)) == 0 ? 0 : 1;
}

// The start of the syncs of the data record that follows an ID ending at
// cell from, or NO_SYNC when another record or nothing comes first.
std::size_t find_data_mark(std::span<const std::uint8_t> cells, std::size_t from)
{
	std::size_t limit = from + DATA_SEARCH_CELLS;
	for (std::size_t at = find_sync(cells, from, limit); at != NO_SYNC;
	     at = find_sync(cells, at + 1, limit)) {
		int mark = mark_at(cells, at);
		if (mark == DATA_MARK || mark == DELETED_DATA_MARK)
			return at;
		if (mark >= 0)
			return NO_SYNC;
	}
	return NO_SYNC;
}

// Reads the sector whose ID marks start at cell at.  Returns the cell at
// which to look for the next mark: past the data when it was good, since
// no data holds a sync pattern, else just past the ID's marks.
std::size_t read_sector(SectorGrid &grid, std::span<const std::uint8_t> cells, std::size_t at, int cylinder,
			int head)
{
	std::size_t id_at = at + MARK_CELLS;
	if (id_at + ID_RECORD_CELLS > cells.size() * CELLS_PER_STREAM_BYTE)
		return id_at;
	std::array<std::uint8_t, ID_RECORD_BYTES> id;
	int id_crc = read_record(cells, id_at, ID_MARK, id);
	int sector = id[2];
	int size_code = id[3];
	TrackSlot &track = track_slot(grid, cylinder, head);
	if (id_crc != 0) {
		// The ID is not to be trusted, but a sector that is never found
		// is better explained by a bad ID than by nothing.
		if (sector >= FIRST_SECTOR && sector < FIRST_SECTOR + TRACK_SECTORS)
			note_bad_copy(track, sector, SECTOR_ID_CRC);
		return id_at;
	}
	if (!sector_belongs(track, cylinder, head, id[0], id[1], sector))
		return id_at;
	if (size_code != SECTOR_SIZE_CODE) {
		note_bad_copy(track, sector, SECTOR_WRONG_SIZE, size_code);
		return id_at;
	}
	std::size_t data_at = find_data_mark(cells, id_at + ID_RECORD_CELLS);
	if (data_at == NO_SYNC ||
	    data_at + MARK_CELLS + DATA_RECORD_CELLS > cells.size() * CELLS_PER_STREAM_BYTE) {
		note_bad_copy(track, sector, SECTOR_NO_DATA);
		return id_at;
	}
	std::uint8_t mark = static_cast<std::uint8_t>(mark_at(cells, data_at));
	std::array<std::uint8_t, DATA_RECORD_BYTES> data;
	if (read_record(cells, data_at + MARK_CELLS, mark, data) != 0) {
		note_bad_copy(track, sector, SECTOR_DATA_CRC);
		return id_at;
	}
	note_good_copy(grid, cylinder, head, sector, std::span(data).first<SECTOR_BYTES>());
	return data_at + MARK_CELLS + DATA_RECORD_CELLS;
}

// Finds every ID mark that starts within the track's cells.
void read_side(SectorGrid &grid, std::span<const std::uint8_t> cells, std::size_t track_cells, int cylinder,
	       int head)
{
	std::size_t at = 0;
	while ((at = find_sync(cells, at, track_cells)) != NO_SYNC) {
		int mark = mark_at(cells, at);
		if (mark == ID_MARK)
			at = read_sector(grid, cells, at, cylinder, head);
		else
			at += mark >= 0 ? MARK_CELLS : 1;
	}
}

// The bytes of one side's cells within a track's data, first cell in the
// top bit, followed by the wrap-around copy of their start.
void gather_side(std::span<const std::uint8_t> track, std::size_t side_bytes, int head,
		 std::vector<std::uint8_t> &cells)
{
	cells.resize(side_bytes + WRAP_BYTES);
	for (std::size_t j = 0; j < side_bytes; j += SIDE_CHUNK_BYTES) {
		std::size_t count = std::min(SIDE_CHUNK_BYTES, side_bytes - j);
		// Chunk j / 256 of the side is in block j / 256, at byte 2j.
		std::span<const std::uint8_t> chunk =
			track.subspan(2 * j + static_cast<std::size_t>(head) * SIDE_CHUNK_BYTES, count);
		reverse_bits_into(chunk, std::span(cells).subspan(j));
	}
	for (std::size_t i = 0; i < WRAP_BYTES; i++)
		cells[side_bytes + i] = cells[i % side_bytes];
}

// The bytes of a track's data that hold the cells of both sides: whole
// blocks, then in a last partial block the rest of side 0 and of side 1.
std::size_t track_data_bytes(std::size_t side_bytes)
{
	std::size_t rest = side_bytes % SIDE_CHUNK_BYTES;
	return side_bytes / SIDE_CHUNK_BYTES * HFE_BLOCK_BYTES + (rest != 0 ? SIDE_CHUNK_BYTES + rest : 0);
}

int check_header(std::span<const std::uint8_t> file, std::string &error)
{
	if (file.size() >= SIGNATURE_BYTES &&
	    std::memcmp(file.data(), HFE_V3_SIGNATURE, SIGNATURE_BYTES) == 0) {
		error = "HFE version 3 is not supported yet";
		return 1;
	}
	if (file.size() < HFE_BLOCK_BYTES) {
		error = "HFE file truncated in its header";
		return 1;
	}
	if (std::memcmp(file.data(), HFE_SIGNATURE, SIGNATURE_BYTES) != 0) {
		error = "not an HFE file";
		return 1;
	}
	if (file[REVISION_AT] != SUPPORTED_REVISION) {
		error = "HFE format revision " + std::to_string(file[REVISION_AT]) + " is not supported";
		return 1;
	}
	if (file[ENCODING_AT] != ISOIBM_MFM) {
		error = encoding_reason(file[ENCODING_AT]);
		return 1;
	}
	for (int h = 0; h < DISK_HEADS; h++) {
		std::size_t at = TRACK0_ENCODING_AT + static_cast<std::size_t>(h) * TRACK0_PAIR_BYTES;
		if (file[at] == TRACK0_ENCODING_ON && file[at + 1] != ISOIBM_MFM) {
			error = place(0, h) + ": " + encoding_reason(file[at + 1]);
			return 1;
		}
	}
	if (file[TRACKS_AT] < DISK_CYLINDERS) {
		error = "HFE file has " + std::to_string(file[TRACKS_AT]) + " cylinders, fewer than 80";
		return 1;
	}
	if (file[SIDES_AT] != DISK_HEADS) {
		unsigned sides = file[SIDES_AT];
		error = "HFE file has " + std::to_string(sides) + (sides == 1 ? " side" : " sides") +
			", not 2";
		return 1;
	}
	return 0;
}

} // namespace

int decode_hfe(std::span<const std::uint8_t> file, std::span<std::uint8_t> raw, std::string &error)
{
	if (check_header(file, error) != 0)
		return 1;
	std::size_t list_at = read_le16(file, TRACK_LIST_AT) * HFE_BLOCK_BYTES;
	std::size_t list_bytes = file[TRACKS_AT] * TRACK_ENTRY_BYTES;
	if (list_at > file.size() || list_bytes > file.size() - list_at) {
		error = "HFE track list outside the file";
		return 1;
	}

	auto grid = std::make_unique<SectorGrid>();
	grid->raw = raw;
	std::vector<std::uint8_t> cells;
	for (int c = 0; c < DISK_CYLINDERS; c++) {
		std::size_t entry = list_at + static_cast<std::size_t>(c) * TRACK_ENTRY_BYTES;
		std::size_t start = read_le16(file, entry) * HFE_BLOCK_BYTES;
		std::size_t side_bytes = read_le16(file, entry + 2) / 2;
		std::size_t bytes = track_data_bytes(side_bytes);
		if (start > file.size() || bytes > file.size() - start) {
			error = "cylinder " + std::to_string(c) + ": HFE track data outside the file";
			return 1;
		}
		for (int h = 0; h < DISK_HEADS; h++) {
			track_slot(*grid, c, h).present = true;
			if (side_bytes == 0)
				continue;
			gather_side(file.subspan(start, bytes), side_bytes, h, cells);
			read_side(*grid, cells, side_bytes * CELLS_PER_STREAM_BYTE, c, h);
		}
		for (int h = 0; h < DISK_HEADS; h++)
			if (check_track(*grid, c, h, error) != 0)
				return 1;
	}
	return 0;
}
