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

// Decodes the bytes of a record from cell at on; returns whether its CRC,
// the last two bytes, matches the mark and the bytes before it.
bool read_record(std::span<const std::uint8_t> cells, std::size_t at, std::uint8_t mark,
		 std::span<std::uint8_t> record)
{
	decode_mfm_bytes(cells, at, record);
	const std::uint8_t head[] = {SYNC_BYTE, SYNC_BYTE, SYNC_BYTE, mark};
	return crc16_ccitt(record, crc16_ccitt(head)) == 0;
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

// The turn of the disk in which cell at lies.
int turn_of(const SideSource &source, std::size_t at)
{
	return static_cast<int>(std::upper_bound(source.turn_starts.begin(), source.turn_starts.end(), at) -
				source.turn_starts.begin());
}

// Whether any weak run meets the cells from lo to before hi.  The runs
// come in the order of the cells, so the first that ends past lo is the
// only one to look at: a search, not a scan, for every copy of a track
// that may hold a weak run in every byte.
bool meets_weak(std::span<const CellRun> weak, std::size_t lo, std::size_t hi)
{
	auto w = std::partition_point(weak.begin(), weak.end(), [&](const CellRun &r) { return r.to <= lo; });
	return w != weak.end() && w->from < hi;
}

// Whether any of the cells from to before to, of a track of track_cells
// cells whose start is repeated after its end, is weak.
bool holds_weak(const SideSource &source, std::size_t from, std::size_t to, std::size_t track_cells)
{
	if (meets_weak(source.weak, from, to))
		return true;
	return to > track_cells &&
	       meets_weak(source.weak, from > track_cells ? from - track_cells : 0, to - track_cells);
}

// Reads the sector whose ID marks start at cell at.  Returns the cell at
// which to look for the next mark: past the data when it was good, since
// no data holds a sync pattern, else just past the ID's marks.
std::size_t read_sector(std::span<const std::uint8_t> cells, std::size_t at, std::size_t track_cells,
			const SideSource &source, std::vector<SectorCopy> &copies)
{
	std::size_t id_at = at + MARK_CELLS;
	std::size_t end = source.cut ? track_cells : cells.size() * CELLS_PER_STREAM_BYTE;
	if (id_at + ID_RECORD_CELLS > end)
		return id_at;
	std::array<std::uint8_t, ID_RECORD_BYTES> id;
	bool id_crc_ok = read_record(cells, id_at, ID_MARK, id);
	SectorCopy copy = copy_without_data(source.cylinder, source.head, id[0], id[1], id[2], id[3],
					    COPY_GOOD, turn_of(source, at));
	auto keep = [&](CopyState state) {
		copy.state = state;
		copies.push_back(copy);
	};
	if (!id_crc_ok) {
		keep(COPY_ID_CRC);
		return id_at;
	}
	if (copy.size_code != SECTOR_SIZE_CODE) {
		keep(COPY_WRONG_SIZE);
		return id_at;
	}
	std::size_t data_at = find_data_mark(cells, id_at + ID_RECORD_CELLS);
	std::size_t data_end = data_at + MARK_CELLS + DATA_RECORD_CELLS;
	if (source.cut && (data_at == NO_SYNC || data_end > end))
		return id_at; // the file ends before the data could be seen
	if (data_at == NO_SYNC || data_end > end) {
		keep(COPY_NO_DATA);
		return id_at;
	}
	std::uint8_t mark = static_cast<std::uint8_t>(mark_at(cells, data_at));
	std::array<std::uint8_t, DATA_RECORD_BYTES> data;
	bool data_crc_ok = read_record(cells, data_at + MARK_CELLS, mark, data);
	std::copy_n(data.begin(), SECTOR_BYTES, copy.bytes.begin());
	copy.weak = holds_weak(source, data_at, data_end, track_cells);
	keep(data_crc_ok ? COPY_GOOD : COPY_DATA_CRC);
	return data_crc_ok ? data_end : id_at;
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
	// a track long enough, as HFE version 1 tracks do; eight cells at a
	// time where they end elsewhere, as the loop of a flux file leaves
	// them; else, on a track shorter than the copy, cell by cell.
	if (s.pending_cells == 0 && s.bytes.size() >= WRAP_BYTES) {
		std::size_t end = s.bytes.size();
		s.bytes.resize(end + WRAP_BYTES);
		std::copy_n(s.bytes.begin(), WRAP_BYTES, s.bytes.begin() + static_cast<std::ptrdiff_t>(end));
	} else if (s.bytes.size() >= WRAP_BYTES) {
		constexpr std::size_t WHOLE = WRAP_CELLS / CELLS_PER_STREAM_BYTE;
		constexpr unsigned REST = WRAP_CELLS % CELLS_PER_STREAM_BYTE;
		for (std::size_t i = 0; i < WHOLE; i++)
			append_cells(s, s.bytes[i], CELLS_PER_STREAM_BYTE);
		append_cells(s, s.bytes[WHOLE] >> (CELLS_PER_STREAM_BYTE - REST), REST);
	} else {
		for (std::size_t i = 0; i < WRAP_CELLS; i++)
			append_cells(s, cell_of(s, i % track_cells), 1);
	}
	// The cells end at a byte boundary, followed by the bytes that reading
	// 16 cells at the last position may touch.
	append_cells(s, 0, MAX_CELL_RUN - s.pending_cells);
	return track_cells;
}

namespace {

// The copies of the first most_ids IDs of the cells, and how many IDs
// were read.
std::size_t read_ids(std::span<const std::uint8_t> cells, std::size_t track_cells, const SideSource &source,
		     std::size_t most_ids, std::vector<SectorCopy> &copies)
{
	std::size_t at = 0;
	std::size_t ids = 0;
	while (ids < most_ids && (at = find_sync(cells, at, track_cells)) != NO_SYNC) {
		int mark = mark_at(cells, at);
		if (mark == ID_MARK) {
			at = read_sector(cells, at, track_cells, source, copies);
			ids++;
		} else {
			at += mark >= 0 ? MARK_CELLS : 1;
		}
	}
	return ids;
}

} // namespace

std::vector<SectorCopy> side_copies(std::span<const std::uint8_t> cells, std::size_t track_cells,
				    const SideSource &source)
{
	std::vector<SectorCopy> copies;
	read_ids(cells, track_cells, source, MAX_SIDE_IDS, copies);
	return copies;
}

void file_copies(ContainerRead &read, std::span<const SectorCopy> copies, int cylinder, int head)
{
	for (SectorCopy c : copies) {
		c.track_cylinder = cylinder;
		c.track_head = head;
		keep_copy(read, c);
	}
}

std::optional<std::vector<SectorCopy>> turn_copies(const CellStream &cells, const SideSource &source,
						   std::size_t most_ids)
{
	CellStream turn = cells;
	std::size_t turn_cells = close_track(turn);
	std::vector<SectorCopy> copies;
	if (read_ids(turn.bytes, turn_cells, source, std::min(most_ids, MAX_SIDE_IDS - 1) + 1, copies) >
	    most_ids)
		return std::nullopt;
	return copies;
}
