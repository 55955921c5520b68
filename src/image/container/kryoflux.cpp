// KryoFlux stream sets: a disk as one stream file per track side (see
// kryoflux_set.hpp for their names, kryoflux_stream.hpp for their
// codes).  Each stream's flux goes through the same phase-locked loop as a
// SuperCard Pro file's, and its index pulses split it into turns of the
// disk, each another copy of every sector of the track.  Several sides are
// decoded together, their loops side by side.
#include "image/container/container.hpp"
#include "image/container/flux_driver.hpp"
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

// A side on its way from stream to sector copies: its flux, and how far
// the loop has come.
struct StreamSide {
	KryofluxStream stream;
	std::string problem; // why the file is no stream, or empty
	double tick_ns = 0;
	FluxSide side;
	std::size_t done = 0;    // the intervals through the loop so far
	std::size_t in_turn = 0; // of the turn it is in
	std::size_t turn = 0;    // the index pulse the loop runs towards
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
	s.tick_ns = NS_PER_SECOND / s.stream.sample_clock;
	start_flux_side(s.side, cylinder, head, cell_after(s, 0));
	s.side.unreadable = !s.problem.empty();
	s.side.cut = !s.stream.complete;
	s.done = 0;
	s.in_turn = 0;
	s.turn = 0;
}

// The side's next run of the loop: the flux up to the next index pulse, a
// block at a time, until the track has all the cells it may or the loop
// has passed the turns asked for.  At each pulse a turn begins, its cell
// from its time.
std::optional<PllRun> next_run(StreamSide &s, IntervalBlock &block, FluxTurns turns)
{
	const std::vector<KryofluxIndex> &indexes = s.stream.indexes;
	const std::vector<std::uint32_t> &flux = s.stream.flux;
	FluxSide &side = s.side;
	std::size_t last_turn = turns == FluxTurns::FIRST ? FIRST_TURN_END : SIZE_MAX;
	for (; s.turn <= std::min(indexes.size(), last_turn); s.turn++) {
		std::size_t end = s.turn < indexes.size() ? indexes[s.turn].flux : flux.size();
		if (s.done < end && takes_more_flux(side.taken, cell_count(side.cells)) &&
		    s.in_turn < MAX_TURN_INTERVALS) {
			std::size_t n =
				std::min({end - s.done, block.size(), MAX_TURN_INTERVALS - s.in_turn});
			const std::uint32_t *from = flux.data() + s.done;
			for (std::size_t k = 0; k < n; k++)
				block[k] = from[k];
			s.done += n;
			side.taken += n;
			s.in_turn += n;
			return PllRun{side.pll, std::span(block).first(n), side.cells};
		}
		s.done = end;
		s.in_turn = 0;
		if (s.turn == indexes.size())
			continue;
		std::size_t at = cell_count(side.cells);
		if (at != 0 && (side.turn_starts.empty() || side.turn_starts.back() != at))
			side.turn_starts.push_back(at);
		if (s.turn + 1 < indexes.size())
			side.pll.nominal = cell_after(s, s.turn);
	}
	return std::nullopt;
}

// The copies the last side decoded gave, and the bytes of its file: a
// set may name one file for many sides (hard links, say), which is then
// decoded once.
struct DecodedSide {
	std::span<const std::uint8_t> file;
	std::string problem;
	FluxCopies copies;
};

bool same_file(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
	return a.data() != nullptr && a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The copies of the sides, in their order: from the first turn of a
// side's stream alone when it reads clean, else from its whole flux.  The
// last one's copies are left in decoded.
void read_sides(std::span<StreamSide> sides, std::span<const std::span<const std::uint8_t>> files,
		std::span<IntervalBlock> blocks, ContainerRead &read, DecodedSide &decoded)
{
	std::vector<FluxSide *> flux_sides;
	for (StreamSide &s : sides) {
		read.tracks.push_back({s.side.cylinder, s.side.head, s.problem});
		flux_sides.push_back(&s.side);
	}
	read_flux_sides(
		flux_sides,
		[&](std::size_t i, FluxTurns turns) { return next_run(sides[i], blocks[i], turns); },
		[&](std::size_t i) {
			return sides[i].stream.complete && sides[i].done < sides[i].stream.flux.size();
		},
		read);
	if (!sides.empty())
		decoded = {files.back(), sides.back().problem, std::move(sides.back().side.copies)};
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
			read.tracks.push_back({cylinder, head, decoded.problem});
			file_flux_copies(decoded.copies, cylinder, head, read);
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
