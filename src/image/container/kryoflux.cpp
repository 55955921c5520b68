// KryoFlux stream sets: a disk as one stream file per track side (see
// kryoflux_set.hpp for their names, kryoflux_stream.hpp for their
// codes).  Each stream's flux goes through the same phase-locked loop as a
// SuperCard Pro file's, and its index pulses split it into turns of the
// disk, each another copy of every sector of the track.  Several sides are
// decoded together, their loops side by side.
#include "image/container/container.hpp"
#include "image/container/flux_track.hpp"
#include "image/container/kryoflux_set.hpp"
#include "image/container/kryoflux_stream.hpp"
#include "image/container/mfm_track.hpp"
#include "image/container/pll.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace {

constexpr double NS_PER_SECOND = 1e9;

// A side on its way from stream to sector copies: its flux, its loop and
// cells, and how far the loop has come.
struct StreamSide {
	KryofluxStream stream;
	std::string problem; // why the file is no stream, or empty
	int cylinder = 0;
	int head = 0;
	double tick_ns = 0;
	Pll pll{};
	CellStream cells;
	std::vector<std::size_t> turn_starts;
	std::size_t done = 0; // the intervals through the loop so far
	std::size_t turn = 0; // the index pulse the loop runs towards
	ContainerRead first;  // the copies of its first turn, when they read clean
	bool read = false;    // whether those are all its copies
};

// The index pulse that ends the first whole turn of a stream: the flux
// before the first pulse leads into it.
constexpr std::size_t FIRST_TURN_END = 1;

// The cell of the turn that begins at index pulse i, from its time to the
// next; the nominal cell after the last.
double cell_after(const StreamSide &s, std::size_t i)
{
	const std::vector<KryofluxIndex> &indexes = s.stream.indexes;
	return i + 1 < indexes.size()
		       ? cell_of_turn(static_cast<double>(indexes[i + 1].ticks - indexes[i].ticks), s.tick_ns)
		       : DD_CELL_NS / s.tick_ns;
}

void start_side(StreamSide &s, int cylinder, int head)
{
	s.cylinder = cylinder;
	s.head = head;
	s.tick_ns = NS_PER_SECOND / s.stream.sample_clock;
	s.pll = pll_start(cell_after(s, 0));
	clear_cells(s.cells);
	s.turn_starts.clear();
	s.done = 0;
	s.turn = 0;
	s.first = ContainerRead{};
	s.read = false;
}

// The side's next run of the loop: the flux up to the next index pulse, a
// block at a time, until the track has all the cells it may or the loop
// has passed pulse last_turn.  At each pulse a turn begins, its cell from
// its time.
std::optional<PllRun> next_run(StreamSide &s, IntervalBlock &block, std::size_t last_turn)
{
	const std::vector<KryofluxIndex> &indexes = s.stream.indexes;
	const std::vector<std::uint32_t> &flux = s.stream.flux;
	for (; s.turn <= std::min(indexes.size(), last_turn); s.turn++) {
		std::size_t end = s.turn < indexes.size() ? indexes[s.turn].flux : flux.size();
		if (s.done < end && cell_count(s.cells) < MAX_TRACK_CELLS) {
			std::size_t n = std::min(end - s.done, block.size());
			const std::uint32_t *from = flux.data() + s.done;
			for (std::size_t k = 0; k < n; k++)
				block[k] = from[k];
			s.done += n;
			return PllRun{s.pll, std::span(block).first(n), s.cells};
		}
		s.done = end;
		if (s.turn == indexes.size())
			continue;
		std::size_t at = cell_count(s.cells);
		if (at != 0 && (s.turn_starts.empty() || s.turn_starts.back() != at))
			s.turn_starts.push_back(at);
		if (s.turn + 1 < indexes.size())
			s.pll.nominal = cell_after(s, s.turn);
	}
	return std::nullopt;
}

// Runs the loops of the sides still to be read side by side, up to index
// pulse last_turn.
void run_sides(std::span<StreamSide> sides, std::span<IntervalBlock> blocks, std::size_t last_turn)
{
	pll_run_all(sides.size(), [&](std::size_t i) -> std::optional<PllRun> {
		if (!sides[i].problem.empty() || sides[i].read)
			return std::nullopt;
		return next_run(sides[i], blocks[i], last_turn);
	});
}

// The copies of the sides, in their order: from the first turn of a
// side's stream alone when it reads clean, else from its whole flux, the
// loops side by side.
void read_sides(std::span<StreamSide> sides, std::span<IntervalBlock> blocks, ContainerRead &read)
{
	run_sides(sides, blocks, FIRST_TURN_END);
	for (StreamSide &s : sides)
		s.read = s.problem.empty() && s.stream.complete && s.done < s.stream.flux.size() &&
			 read_clean_turn(s.first, s.cells, {s.cylinder, s.head, s.turn_starts, {}, false});
	run_sides(sides, blocks, SIZE_MAX);
	for (StreamSide &s : sides) {
		read.tracks.push_back({s.cylinder, s.head, s.problem});
		if (s.read) {
			for (const SectorCopy &c : s.first.copies)
				keep_copy(read, c);
			continue;
		}
		if (!s.problem.empty())
			continue;
		std::size_t track_cells = close_track(s.cells);
		read_side(read, s.cells.bytes, track_cells,
			  {s.cylinder, s.head, s.turn_starts, {}, !s.stream.complete});
	}
}

} // namespace

Result<ContainerRead> read_kryoflux_set(std::span<const std::vector<std::uint8_t>> files)
{
	ContainerRead read;
	// The sides keep their room from one group to the next: a set's
	// streams are all of a size.
	auto sides = std::make_unique<std::array<StreamSide, TRACKS_TOGETHER>>();
	auto blocks = std::make_unique<std::array<IntervalBlock, TRACKS_TOGETHER>>();
	std::size_t held = 0;
	std::size_t tracks = std::min<std::size_t>(files.size(), DISK_TRACKS);
	for (std::size_t t = 0; t < tracks; t++) {
		if (files[t].empty())
			continue; // no such file: a track not held
		int cylinder = static_cast<int>(t) / DISK_HEADS;
		int head = static_cast<int>(t) % DISK_HEADS;
		if (files[t].size() > KRYOFLUX_STREAM_BYTES)
			return Refusal{place(cylinder, head) +
				       ": too large for a KryoFlux stream of a double-density track"};
		StreamSide &s = (*sides)[held++];
		s.problem = parse_kryoflux_stream(files[t], s.stream);
		start_side(s, cylinder, head);
		if (held == TRACKS_TOGETHER) {
			read_sides(*sides, *blocks, read);
			held = 0;
		}
	}
	read_sides(std::span(*sides).first(held), *blocks, read);
	if (!any_sector_found(read))
		return Refusal{NO_FLUX_SECTOR};
	return read;
}
