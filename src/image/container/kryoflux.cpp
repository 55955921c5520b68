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
#include <optional>
#include <span>
#include <string>

namespace {

constexpr double NS_PER_SECOND = 1e9;
// The most bytes of streams whose flux is held at once.  A stream of a
// few turns takes some 250 KB, so four are decoded side by side.
constexpr std::size_t STREAM_BYTES_TOGETHER = std::size_t{1} << 20;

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
	std::size_t done = 0;                         // the intervals through the loop so far
	std::size_t taken = 0;                        // of which the loop took
	std::size_t in_turn = 0;                      // and of the turn it is in
	std::size_t turn = 0;                         // the index pulse the loop runs towards
	std::optional<std::vector<SectorCopy>> first; // the copies of its first turn
	bool read = false;                            // whether those are all its copies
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
	s.taken = 0;
	s.in_turn = 0;
	s.turn = 0;
	s.first.reset();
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
		if (s.done < end && takes_more_flux(s.taken, cell_count(s.cells)) &&
		    s.in_turn < MAX_TURN_INTERVALS) {
			std::size_t n =
				std::min({end - s.done, block.size(), MAX_TURN_INTERVALS - s.in_turn});
			const std::uint32_t *from = flux.data() + s.done;
			for (std::size_t k = 0; k < n; k++)
				block[k] = from[k];
			s.done += n;
			s.taken += n;
			s.in_turn += n;
			return PllRun{s.pll, std::span(block).first(n), s.cells};
		}
		s.done = end;
		s.in_turn = 0;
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

// The copies the last side decoded gave, and the bytes of its file: a
// set may name one file for many sides (hard links, say), which is then
// decoded once.
struct DecodedSide {
	std::span<const std::uint8_t> file;
	std::string problem;
	std::optional<std::vector<SectorCopy>> first;
	std::vector<SectorCopy> all;
};

bool same_file(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
	return a.data() != nullptr && a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Files the copies of the side at cylinder, head as its own decode would
// have: from its first turn when that reads clean for this track.
void file_decoded(const DecodedSide &d, int cylinder, int head, ContainerRead &read)
{
	read.tracks.push_back({cylinder, head, d.problem});
	if (d.first && track_reads_clean(*d.first, cylinder, head))
		file_copies(read, *d.first, cylinder, head);
	else if (d.problem.empty())
		file_copies(read, d.all, cylinder, head);
}

// The copies of the sides, in their order: from the first turn of a
// side's stream alone when it reads clean, else from its whole flux, the
// loops side by side.  The last one's copies are left in decoded.
void read_sides(std::span<StreamSide> sides, std::span<const std::span<const std::uint8_t>> files,
		std::span<IntervalBlock> blocks, ContainerRead &read, DecodedSide &decoded)
{
	run_sides(sides, blocks, FIRST_TURN_END);
	for (StreamSide &s : sides) {
		if (s.problem.empty() && s.stream.complete && s.done < s.stream.flux.size()) {
			s.first = turn_copies(s.cells, {s.cylinder, s.head, s.turn_starts, {}, false});
			s.read = track_reads_clean(*s.first, s.cylinder, s.head);
		}
	}
	run_sides(sides, blocks, SIZE_MAX);
	for (std::size_t i = 0; i < sides.size(); i++) {
		StreamSide &s = sides[i];
		decoded = {files[i], s.problem, std::move(s.first), {}};
		if (!s.read && s.problem.empty()) {
			std::size_t track_cells = close_track(s.cells);
			decoded.all =
				side_copies(s.cells.bytes, track_cells,
					    {s.cylinder, s.head, s.turn_starts, {}, !s.stream.complete});
		}
		file_decoded(decoded, s.cylinder, s.head, read);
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
	std::array<std::span<const std::uint8_t>, TRACKS_TOGETHER> held_files;
	std::size_t held = 0;
	std::size_t held_bytes = 0;
	DecodedSide decoded;
	auto read_held = [&] {
		read_sides(std::span(*sides).first(held), std::span(held_files).first(held), *blocks, read,
			   decoded);
		held = 0;
		held_bytes = 0;
	};
	std::size_t tracks = std::min<std::size_t>(files.size(), DISK_TRACKS);
	for (std::size_t t = 0; t < tracks; t++) {
		if (files[t].empty())
			continue; // no such file: a track not held
		int cylinder = static_cast<int>(t) / DISK_HEADS;
		int head = static_cast<int>(t) % DISK_HEADS;
		if (files[t].size() > KRYOFLUX_STREAM_BYTES)
			return Refusal{place(cylinder, head) +
				       ": too large for a KryoFlux stream of a double-density track"};
		if (same_file(decoded.file, files[t])) {
			file_decoded(decoded, cylinder, head, read);
			continue;
		}
		// A stream's intervals take four bytes a byte of its file: large
		// streams are decoded fewer at a time.
		if (held > 0 && held_bytes + files[t].size() > STREAM_BYTES_TOGETHER)
			read_held();
		StreamSide &s = (*sides)[held];
		if (s.stream.flux.capacity() > 2 * files[t].size())
			s.stream = KryofluxStream{};
		s.problem = parse_kryoflux_stream(files[t], s.stream);
		start_side(s, cylinder, head);
		held_files[held++] = files[t];
		held_bytes += files[t].size();
		if (held == TRACKS_TOGETHER)
			read_held();
	}
	read_held();
	if (!any_sector_found(read))
		return Refusal{NO_FLUX_SECTOR};
	return read;
}
