// The sectors of one side of an IBM-format MFM track, found in its cells
// the way a floppy controller finds them, by their sync marks; and the
// stream of cells that the track decoders build for it.
#pragma once

#include "image/container/layout.hpp"
#include "image/container/mfm.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Cells gathered one run at a time, at any bit position: the whole bytes
// so far, first cell in the top bit, and the cells of the byte begun.
struct CellStream {
	std::vector<std::uint8_t> bytes;
	std::uint32_t pending = 0;  // the last cell in bit 0
	unsigned pending_cells = 0; // 0 to 7
};

inline constexpr unsigned MAX_CELL_RUN = 24;

// Appends the count (at most MAX_CELL_RUN) low bits of cells, the first
// in the highest of them.
inline void append_cells(CellStream &s, std::uint32_t cells, unsigned count)
{
	s.pending = s.pending << count | (cells & ((std::uint32_t{1} << count) - 1));
	s.pending_cells += count;
	while (s.pending_cells >= CELLS_PER_STREAM_BYTE) {
		s.pending_cells -= CELLS_PER_STREAM_BYTE;
		s.bytes.push_back(static_cast<std::uint8_t>(s.pending >> s.pending_cells));
	}
	s.pending &= (std::uint32_t{1} << s.pending_cells) - 1;
}

inline void clear_cells(CellStream &s)
{
	s.bytes.clear();
	s.pending = 0;
	s.pending_cells = 0;
}

inline std::size_t cell_count(const CellStream &s)
{
	return s.bytes.size() * CELLS_PER_STREAM_BYTE + s.pending_cells;
}

// A track is a circle: a record whose mark lies before the end of the
// cells continues at their start.  Closes the stream after its cells with
// a copy of their start, long enough for any record read from such a mark,
// and returns the number of the track's own cells.
std::size_t close_track(CellStream &s);

// Cells from to before to.
struct CellRun {
	std::size_t from;
	std::size_t to;
};

// Where a side's cells came from: its track, the cells at which each turn
// of the disk after the first begins (a flux file keeps several turns one
// after the other), the cells that read at random (weak cells, in the
// order of the cells), and whether the file ends within the track: then
// its cells do not run on into its start, and a record they do not hold
// whole is not there.
struct SideSource {
	int cylinder;
	int head;
	std::span<const std::size_t> turn_starts;
	std::span<const CellRun> weak;
	bool cut = false;
};

// A side read again and again takes bounded work: a turn holds some
// ten IDs, a hostile one several hundred, and a side is kept to 32 turns'
// cells; the IDs past this many are not read.
inline constexpr std::size_t MAX_SIDE_IDS = 2048;

// Every copy of a sector whose ID mark starts within the first
// track_cells cells of a stream closed by close_track (or laid out the
// same way), as copies of the sectors of the track the source names, in
// the order met; each copy is numbered by the turn its ID lies in.
std::vector<SectorCopy> side_copies(std::span<const std::uint8_t> cells, std::size_t track_cells,
				    const SideSource &source);

// Files copies that side_copies gave under the track at cylinder, head
// (keep_copy): that of the cells, or another track whose data is the same
// bytes of the file, which so are decoded once.
void file_copies(ContainerRead &read, std::span<const SectorCopy> copies, int cylinder, int head);

// The copies of the cells so far of a stream still being filled from a
// flux file, as side_copies would give them once it is closed; nothing
// where the cells hold more than most_ids IDs.
std::optional<std::vector<SectorCopy>> turn_copies(const CellStream &cells, const SideSource &source,
						   std::size_t most_ids = MAX_SIDE_IDS);
