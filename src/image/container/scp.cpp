// SuperCard Pro (SCP) flux files, which Greaseweazle and archivists keep as
// the master copy of a disk: not cells but the times between the flux
// transitions the drive head saw, for one or more turns of each track.
// The cells are recovered with a phase-locked loop and searched for
// sectors as in an HFE track; each turn is another copy of every sector,
// so a sector damaged in one turn is taken from another.
#include "image/container/container.hpp"
#include "image/container/flux_track.hpp"
#include "image/container/mfm_track.hpp"
#include "image/container/pll.hpp"
#include "image/little_endian.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// The header, 16 bytes: "SCP", version, disk type, number of revolutions,
// first and last track, flags, width of a flux value in bits (0: 16),
// heads (0 or 3: both, 1: side 0 only, 2: side 1 only), resolution (ticks
// of 25 ns times n + 1), and a checksum of the bytes from 0x10 on.  The
// version, disk type and flags do not change how the flux is read (the
// drive's speed, which the flags tell, shows in each revolution's index
// time), and the checksum is not needed: every sector carries its own CRC.
constexpr std::size_t REVOLUTIONS_AT = 5;
constexpr std::size_t FIRST_TRACK_AT = 6;
constexpr std::size_t LAST_TRACK_AT = 7;
constexpr std::size_t CELL_WIDTH_AT = 9;
constexpr std::size_t HEADS_AT = 10;
constexpr std::size_t RESOLUTION_AT = 11;
constexpr std::size_t HEADER_BYTES = 16;
constexpr std::uint8_t WIDTH_16 = 16;
constexpr std::uint8_t BOTH_HEADS = 0;
constexpr std::uint8_t BOTH_HEADS_NAMED = 3; // as some writers put it

// Then the little-endian offsets of the track headers, 0 for a track not
// there.  Only those of the first to the last track are read: a writer
// may put its first track header where the table's unused end would be.
constexpr std::size_t TRACK_TABLE_AT = HEADER_BYTES;
constexpr std::size_t TRACK_TABLE_ENTRIES = 168;
constexpr std::size_t OFFSET_BYTES = 4;

// A track header: "TRK", the track number (cylinder * 2 + head), then per
// revolution its index time, its number of flux values and the offset of
// its values from the track header.
constexpr char TRACK_SIGNATURE[] = "TRK";
constexpr std::size_t TRACK_SIGNATURE_BYTES = 3;
constexpr std::size_t TRACK_NUMBER_AT = 3;
constexpr std::size_t REVOLUTIONS_LIST_AT = 4;
constexpr std::size_t REVOLUTION_BYTES = 12;
constexpr std::size_t INDEX_TIME_AT = 0;
constexpr std::size_t FLUX_COUNT_AT = 4;
constexpr std::size_t FLUX_OFFSET_AT = 8;

// A flux value is the big-endian time since the previous transition; a
// zero adds 65,536 ticks to the next value.
constexpr std::size_t FLUX_BYTES = 2;
constexpr double FLUX_OVERFLOW = 65536;

// A flux tick lasts 25 ns, times the header's resolution + 1.
constexpr double TICK_NS = 25;

// The header's verdict: empty, or why the file cannot be read.
std::string header_problem(std::span<const std::uint8_t> file)
{
	if (file.size() < TRACK_TABLE_AT + TRACK_TABLE_ENTRIES * OFFSET_BYTES)
		return "SCP file truncated in its header";
	if (file[REVOLUTIONS_AT] == 0)
		return "SCP file holds no revolution";
	if (file[CELL_WIDTH_AT] != 0 && file[CELL_WIDTH_AT] != WIDTH_16)
		return "SCP flux values of " + std::to_string(file[CELL_WIDTH_AT]) +
		       " bits are not supported (only 16)";
	if (file[HEADS_AT] != BOTH_HEADS && file[HEADS_AT] != BOTH_HEADS_NAMED)
		return "SCP file holds side " + std::to_string(file[HEADS_AT] - 1) + " only, not both";
	return "";
}

// Runs the flux of one revolution through the loop, a block of intervals
// at a time, until the track has all the cells it may.  A file cut short
// gives the values it holds; false then.
bool read_revolution(std::span<const std::uint8_t> file, std::size_t track_at, std::size_t rev_at, Pll &pll,
		     CellStream &cells)
{
	std::size_t count = read_le32(file, rev_at + FLUX_COUNT_AT);
	std::size_t flux_at = track_at + read_le32(file, rev_at + FLUX_OFFSET_AT);
	bool whole = flux_at <= file.size() && count <= (file.size() - flux_at) / FLUX_BYTES;
	if (!whole)
		count = flux_at < file.size() ? (file.size() - flux_at) / FLUX_BYTES : 0;
	std::array<double, INTERVAL_BLOCK> block;
	std::size_t filled = 0;
	double carried = 0;
	for (std::size_t i = 0; i < count && cell_count(cells) < MAX_TRACK_CELLS; i++) {
		std::size_t at = flux_at + i * FLUX_BYTES;
		unsigned value = static_cast<unsigned>(file[at]) << 8 | file[at + 1];
		if (value == 0) {
			carried += FLUX_OVERFLOW;
			continue;
		}
		block[filled++] = carried + value;
		carried = 0;
		if (filled == block.size()) {
			pll_run(pll, block, cells);
			filled = 0;
		}
	}
	pll_run(pll, std::span(block).first(filled), cells);
	return whole;
}

// Reads every revolution of the track whose header is at track_at as one
// stream of cells, the turns one after the other as the drive saw them.
// A track header the file does not hold whole is a track not held; one
// that is not where the table says makes the file unreadable.
std::string read_track(std::span<const std::uint8_t> file, std::size_t track_at, int track, double tick_ns,
		       ContainerRead &read, CellStream &cells)
{
	int cylinder = track / DISK_HEADS;
	int head = track % DISK_HEADS;
	std::size_t revolutions = file[REVOLUTIONS_AT];
	if (!within(file, track_at, REVOLUTIONS_LIST_AT + revolutions * REVOLUTION_BYTES))
		return "";
	if (std::string_view(reinterpret_cast<const char *>(&file[track_at]), TRACK_SIGNATURE_BYTES) !=
	    TRACK_SIGNATURE)
		return place(cylinder, head) + ": no SCP track header where the table says";
	if (file[track_at + TRACK_NUMBER_AT] != track)
		return place(cylinder, head) + ": SCP track header of track " +
		       std::to_string(file[track_at + TRACK_NUMBER_AT]);
	clear_cells(cells);
	std::vector<std::size_t> turn_starts;
	Pll pll{};
	bool whole = true;
	for (std::size_t r = 0; r < revolutions && whole; r++) {
		std::size_t rev_at = track_at + REVOLUTIONS_LIST_AT + r * REVOLUTION_BYTES;
		double cell = cell_of_turn(read_le32(file, rev_at + INDEX_TIME_AT), tick_ns);
		if (r == 0) {
			pll = pll_start(cell);
		} else {
			turn_starts.push_back(cell_count(cells));
			pll.nominal = cell;
		}
		whole = read_revolution(file, track_at, rev_at, pll, cells);
	}
	std::size_t track_cells = close_track(cells);
	read.tracks.push_back({cylinder, head, ""});
	read_side(read, cells.bytes, track_cells, {cylinder, head, turn_starts, {}, !whole});
	return "";
}

} // namespace

Result<ContainerRead> read_scp(std::span<const std::uint8_t> file)
{
	std::string problem = header_problem(file);
	if (!problem.empty())
		return Refusal{problem};
	double tick_ns = TICK_NS * (file[RESOLUTION_AT] + 1);
	ContainerRead read;
	CellStream cells;
	std::size_t last = std::min<std::size_t>(file[LAST_TRACK_AT], TRACK_TABLE_ENTRIES - 1);
	last = std::min<std::size_t>(last, DISK_TRACKS - 1);
	for (std::size_t t = file[FIRST_TRACK_AT]; t <= last; t++) {
		std::size_t track_at = read_le32(file, TRACK_TABLE_AT + t * OFFSET_BYTES);
		if (track_at == 0)
			continue;
		problem = read_track(file, track_at, static_cast<int>(t), tick_ns, read, cells);
		if (!problem.empty())
			return Refusal{problem};
	}
	if (!any_sector_found(read))
		return Refusal{"no MFM sector in the flux (0 of the 1,440 sectors read)"};
	return read;
}
