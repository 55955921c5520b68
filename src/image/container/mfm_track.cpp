#include "image/container/mfm_track.hpp"

#include <algorithm>
#include <array>

namespace {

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
		note_bad_data(grid, cylinder, head, sector, SECTOR_DATA_CRC,
			      std::span(data).first<SECTOR_BYTES>());
		return id_at;
	}
	note_good_copy(grid, cylinder, head, sector, std::span(data).first<SECTOR_BYTES>());
	return data_at + MARK_CELLS + DATA_RECORD_CELLS;
}

// Cell at of the stream, whole bytes or the byte begun.
unsigned cell_of(const CellStream &s, std::size_t at)
{
	std::size_t byte = at / CELLS_PER_STREAM_BYTE;
	unsigned bit = static_cast<unsigned>(at % CELLS_PER_STREAM_BYTE);
	if (byte < s.bytes.size())
		return s.bytes[byte] >> (CELLS_PER_STREAM_BYTE - 1 - bit) & 1;
	return s.pending >> (s.pending_cells - 1 - bit) & 1;
}

} // namespace

std::size_t close_track(CellStream &s)
{
	std::size_t track_cells = cell_count(s);
	if (track_cells == 0)
		return 0;
	// Whole bytes of the start where the cells end on a byte boundary of
	// a track long enough, as HFE version 1 tracks do; else cell by cell.
	if (s.pending_cells == 0 && s.bytes.size() >= WRAP_BYTES) {
		std::size_t end = s.bytes.size();
		s.bytes.resize(end + WRAP_BYTES);
		std::copy_n(s.bytes.begin(), WRAP_BYTES, s.bytes.begin() + static_cast<std::ptrdiff_t>(end));
	} else {
		for (std::size_t i = 0; i < WRAP_CELLS; i++)
			append_cells(s, cell_of(s, i % track_cells), 1);
	}
	// The cells end at a byte boundary, followed by the bytes that reading
	// 16 cells at the last position may touch.
	append_cells(s, 0, MAX_CELL_RUN - s.pending_cells);
	return track_cells;
}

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
