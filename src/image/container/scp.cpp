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
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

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
constexpr std::size_t TRACK_SIGNATURE_BYTES = sizeof TRACK_SIGNATURE - 1;
constexpr std::size_t TRACK_NUMBER_AT = 3;
constexpr std::size_t REVOLUTIONS_LIST_AT = 4;
constexpr std::size_t REVOLUTION_BYTES = 12;
constexpr std::size_t INDEX_TIME_AT = 0;
constexpr std::size_t FLUX_COUNT_AT = 4;
constexpr std::size_t FLUX_OFFSET_AT = 8;

// A flux value is the big-endian time since the previous transition; a
// zero adds 65,536 ticks to the next value.
constexpr std::size_t FLUX_BYTES = 2;
constexpr std::int64_t FLUX_OVERFLOW = 65536;

// What track_header_problem says of a track the file does not hold.
constexpr char NOT_HELD[] = "-";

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

// The flux values of one revolution that the file holds, read a block of
// intervals at a time.
struct RevolutionFlux {
	std::size_t at;       // the next value
	std::size_t end;      // past the last value held
	std::int64_t carried; // the ticks of the overflows since the last interval
	bool whole;           // whether the file holds all its values
};

RevolutionFlux revolution_flux(std::span<const std::uint8_t> file, std::size_t track_at,
			       std::size_t revolution)
{
	std::size_t rev_at = track_at + REVOLUTIONS_LIST_AT + revolution * REVOLUTION_BYTES;
	std::size_t count = read_le32(file, rev_at + FLUX_COUNT_AT);
	std::size_t flux_at = track_at + read_le32(file, rev_at + FLUX_OFFSET_AT);
	bool whole = flux_at <= file.size() && count <= (file.size() - flux_at) / FLUX_BYTES;
	if (!whole)
		count = flux_at < file.size() ? (file.size() - flux_at) / FLUX_BYTES : 0;
	count = std::min(count, MAX_TURN_INTERVALS);
	return {flux_at, flux_at + count * FLUX_BYTES, 0, whole};
}

// The next intervals of a revolution, as many as the block holds, or none
// once the track has all the cells it may.
// The flux values the loop may still take from the file: no more than the
// file holds, and one track's more.  A real file's revolutions each have
// values of their own, which are read once at most; a hostile one may
// name the same values, or values overlapping, for every revolution of
// every track, and the loop would work on the same bytes of the file over
// and over.
struct FluxLeft {
	std::size_t values;
};

std::span<const double> next_intervals(std::span<const std::uint8_t> file, RevolutionFlux &flux,
				       const CellStream &cells, std::size_t &taken, FluxLeft &left,
				       IntervalBlock &block)
{
	if (!takes_more_flux(taken, cell_count(cells)) || left.values == 0) {
		flux.at = flux.end;
		return {};
	}
	// Each value gives at most one interval, so a run of values as long
	// as the room left needs no check of the block, and each value is
	// written whether it ends an interval or, as an overflow, is written
	// over by the next.  The sums are whole ticks, exact as doubles.
	std::size_t filled = 0;
	std::int64_t carried = flux.carried;
	while (flux.at < flux.end && filled < block.size()) {
		std::size_t values =
			std::min({(flux.end - flux.at) / FLUX_BYTES, block.size() - filled, left.values});
		if (values == 0)
			break;
		std::span<const std::uint8_t> bytes = file.subspan(flux.at, values * FLUX_BYTES);
		for (std::size_t i = 0; i < bytes.size(); i += FLUX_BYTES) {
			std::int64_t value = bytes[i] << 8 | bytes[i + 1];
			std::int64_t ticks = carried + value;
			block[filled] = static_cast<double>(ticks);
			bool overflow = value == 0;
			filled += overflow ? 0 : 1;
			carried = overflow ? ticks + FLUX_OVERFLOW : 0;
		}
		flux.at += bytes.size();
		taken += values;
		left.values -= values;
	}
	flux.carried = carried;
	return std::span(block).first(filled);
}

// The cell in ticks of a revolution of the track at track_at.
double revolution_cell(std::span<const std::uint8_t> file, std::size_t track_at, std::size_t revolution,
		       double tick_ns)
{
	std::size_t rev_at = track_at + REVOLUTIONS_LIST_AT + revolution * REVOLUTION_BYTES;
	return cell_of_turn(read_le32(file, rev_at + INDEX_TIME_AT), tick_ns);
}

// A track on its way from flux to sector copies.
struct TrackFlux {
	std::size_t track_at;
	int cylinder;
	int head;
	double tick_ns;
	Pll pll;
	CellStream cells;
	std::vector<std::size_t> turn_starts;
	FluxLeft *left;        // what the file's tracks may still take
	std::size_t taken = 0; // the flux values through the loop so far
	bool whole = true;     // the file holds every revolution read so far whole
};

// The first revolution of several tracks, their loops side by side: each
// track gets the same cells as from pll_run a block at a time, in a third of the
// time or less.
void read_first_revolutions(std::span<const std::uint8_t> file, std::span<TrackFlux> tracks,
			    std::span<IntervalBlock> blocks)
{
	std::vector<RevolutionFlux> flux;
	for (TrackFlux &t : tracks)
		flux.push_back(revolution_flux(file, t.track_at, 0));
	pll_run_all(tracks.size(), [&](std::size_t i) -> std::optional<PllRun> {
		if (flux[i].at >= flux[i].end)
			return std::nullopt;
		TrackFlux &t = tracks[i];
		return PllRun{t.pll, next_intervals(file, flux[i], t.cells, t.taken, *t.left, blocks[i]),
			      t.cells};
	});
	for (std::size_t i = 0; i < tracks.size(); i++)
		tracks[i].whole = flux[i].whole;
}
// Whether the track header at track_at is one the file holds whole
// (empty: yes; "-": a track not held) or why the file cannot be read.
std::string track_header_problem(std::span<const std::uint8_t> file, std::size_t track_at, int track)
{
	int cylinder = track / DISK_HEADS;
	int head = track % DISK_HEADS;
	std::size_t revolutions = file[REVOLUTIONS_AT];
	if (!within(file, track_at, REVOLUTIONS_LIST_AT + revolutions * REVOLUTION_BYTES))
		return NOT_HELD;
	if (std::string_view(reinterpret_cast<const char *>(&file[track_at]), TRACK_SIGNATURE_BYTES) !=
	    TRACK_SIGNATURE)
		return place(cylinder, head) + ": no SCP track header where the table says";
	if (file[track_at + TRACK_NUMBER_AT] != track)
		return place(cylinder, head) + ": SCP track header of track " +
		       std::to_string(file[track_at + TRACK_NUMBER_AT]);
	return "";
}

// Where a track's revolutions lie in the file and how long each took:
// tracks alike in all of them (a hostile file may point every track at
// the same flux) give the same cells, and are decoded once.
struct RevolutionPlace {
	std::size_t flux_at;
	std::uint32_t count;
	std::uint32_t index_time;
	bool operator==(const RevolutionPlace &) const = default;
};

std::vector<RevolutionPlace> revolution_places(std::span<const std::uint8_t> file, std::size_t track_at)
{
	std::vector<RevolutionPlace> places;
	for (std::size_t r = 0; r < file[REVOLUTIONS_AT]; r++) {
		std::size_t rev_at = track_at + REVOLUTIONS_LIST_AT + r * REVOLUTION_BYTES;
		places.push_back({track_at + read_le32(file, rev_at + FLUX_OFFSET_AT),
				  read_le32(file, rev_at + FLUX_COUNT_AT),
				  read_le32(file, rev_at + INDEX_TIME_AT)});
	}
	return places;
}

// The copies the last track decoded gave: those of its first turn, when
// there was more than one, and those of all its turns, when its first
// was not clean.
struct DecodedTrack {
	std::vector<RevolutionPlace> places;
	std::optional<std::vector<SectorCopy>> first;
	std::optional<std::vector<SectorCopy>> all;
};

// Files the copies of a track whose revolutions are those decoded last,
// as its own decode would: returns whether they were there.
bool file_decoded(const DecodedTrack &d, int cylinder, int head, ContainerRead &read)
{
	if (d.first && track_reads_clean(*d.first, cylinder, head)) {
		file_copies(read, *d.first, cylinder, head);
		return true;
	}
	if (!d.all)
		return false;
	file_copies(read, *d.all, cylinder, head);
	return true;
}

// Whether revolution r of the track at track_at is the flux of one
// before it, which a hostile file may name over and over: it is read
// once.
bool repeats_revolution(std::span<const std::uint8_t> file, std::size_t track_at, std::size_t r)
{
	auto place = [&](std::size_t k) {
		std::size_t rev_at = track_at + REVOLUTIONS_LIST_AT + k * REVOLUTION_BYTES;
		return std::pair(read_le32(file, rev_at + FLUX_OFFSET_AT),
				 read_le32(file, rev_at + FLUX_COUNT_AT));
	};
	for (std::size_t k = 0; k < r; k++)
		if (place(k) == place(r))
			return true;
	return false;
}

// The revolutions after the first of tracks whose first did not read
// clean, their loops side by side: each track gets the cells of every
// revolution, one after the other, a block at a time through pll_run, and a turn
// start and the turn's own cell at each.  A revolution that the file cuts
// short is the last.
void read_other_revolutions(std::span<const std::uint8_t> file, std::span<TrackFlux *const> tracks,
			    std::span<IntervalBlock> blocks)
{
	std::size_t revolutions = file[REVOLUTIONS_AT];
	std::vector<RevolutionFlux> flux(tracks.size());
	std::vector<std::size_t> next(tracks.size(), 1);
	std::vector<bool> started(tracks.size(), false);
	pll_run_all(tracks.size(), [&](std::size_t i) -> std::optional<PllRun> {
		TrackFlux &t = *tracks[i];
		while (!started[i] || flux[i].at >= flux[i].end) {
			if (started[i])
				t.whole = flux[i].whole;
			if (next[i] >= revolutions || !t.whole)
				return std::nullopt;
			std::size_t r = next[i]++;
			if (repeats_revolution(file, t.track_at, r))
				continue;
			t.turn_starts.push_back(cell_count(t.cells));
			t.pll.nominal = revolution_cell(file, t.track_at, r, t.tick_ns);
			flux[i] = revolution_flux(file, t.track_at, r);
			started[i] = true;
		}
		return PllRun{t.pll, next_intervals(file, flux[i], t.cells, t.taken, *t.left, blocks[i]),
			      t.cells};
	});
}

// The sector copies of tracks whose first revolution is in their cells:
// from that turn alone when it reads clean, else from every revolution as
// one stream of cells, the turns one after the other as the drive saw
// them.  The last track's copies are left in decoded.
void read_tracks(std::span<const std::uint8_t> file, std::span<TrackFlux> tracks,
		 std::span<IntervalBlock> blocks, ContainerRead &read, DecodedTrack &decoded)
{
	std::size_t revolutions = file[REVOLUTIONS_AT];
	std::vector<TrackFlux *> unclean;
	std::vector<std::optional<std::vector<SectorCopy>>> firsts;
	for (TrackFlux &t : tracks) {
		std::optional<std::vector<SectorCopy>> first;
		if (revolutions > 1 && t.whole) {
			first = turn_copies(t.cells, {t.cylinder, t.head, {}, {}, false});
			if (track_reads_clean(*first, t.cylinder, t.head)) {
				file_copies(read, *first, t.cylinder, t.head);
				decoded = {revolution_places(file, t.track_at), std::move(first),
					   std::nullopt};
				continue;
			}
		}
		unclean.push_back(&t);
		firsts.push_back(std::move(first));
	}
	read_other_revolutions(file, unclean, blocks);
	for (std::size_t i = 0; i < unclean.size(); i++) {
		TrackFlux &t = *unclean[i];
		std::size_t track_cells = close_track(t.cells);
		std::vector<SectorCopy> all = side_copies(t.cells.bytes, track_cells,
							  {t.cylinder, t.head, t.turn_starts, {}, !t.whole});
		file_copies(read, all, t.cylinder, t.head);
		decoded = {revolution_places(file, t.track_at), std::move(firsts[i]), std::move(all)};
	}
}

} // namespace

Result<ContainerRead> read_scp(std::span<const std::uint8_t> file)
{
	std::string problem = header_problem(file);
	if (!problem.empty())
		return Refusal{problem};
	double tick_ns = TICK_NS * (file[RESOLUTION_AT] + 1);
	ContainerRead read;
	std::size_t last = std::min<std::size_t>(file[LAST_TRACK_AT], TRACK_TABLE_ENTRIES - 1);
	last = std::min<std::size_t>(last, DISK_TRACKS - 1);
	std::vector<TrackFlux> tracks;
	auto blocks = std::make_unique<std::array<IntervalBlock, TRACKS_TOGETHER>>();
	DecodedTrack decoded;
	FluxLeft left{file.size() / FLUX_BYTES + MAX_TRACK_CELLS};
	auto read_held = [&] {
		read_first_revolutions(file, tracks, *blocks);
		read_tracks(file, tracks, *blocks, read, decoded);
		tracks.clear();
	};
	for (std::size_t t = file[FIRST_TRACK_AT]; t <= last; t++) {
		std::size_t track_at = read_le32(file, TRACK_TABLE_AT + t * OFFSET_BYTES);
		if (track_at == 0)
			continue;
		problem = track_header_problem(file, track_at, static_cast<int>(t));
		if (problem == NOT_HELD)
			continue;
		if (!problem.empty())
			return Refusal{problem};
		int track = static_cast<int>(t);
		read.tracks.push_back({track / DISK_HEADS, track % DISK_HEADS, ""});
		if (decoded.places == revolution_places(file, track_at) &&
		    file_decoded(decoded, track / DISK_HEADS, track % DISK_HEADS, read))
			continue;
		tracks.push_back({track_at,
				  track / DISK_HEADS,
				  track % DISK_HEADS,
				  tick_ns,
				  pll_start(revolution_cell(file, track_at, 0, tick_ns)),
				  {},
				  {},
				  &left});
		if (tracks.size() == TRACKS_TOGETHER)
			read_held();
	}
	read_held();
	if (!any_sector_found(read))
		return Refusal{NO_FLUX_SECTOR};
	return read;
}
