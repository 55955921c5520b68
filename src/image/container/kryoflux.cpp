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
#include <utility>

namespace {

constexpr double NS_PER_SECOND = 1e9;
// The most bytes of streams in a group, whose loops run side by side.  A
// stream of a few turns takes some 250 KB, so four go together.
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

// The side's stream from its file, in the room of the last one it held;
// or why the file is none, which leaves the side no flux.
void read_stream(StreamSide &s, std::span<const std::uint8_t> file)
{
	Result<KryofluxStream> stream = parse_kryoflux_stream(file, std::move(s.stream));
	s.problem = stream.ok() ? std::string() : stream.reason();
	s.stream = stream.ok() ? std::move(stream.value()) : KryofluxStream{};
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

// A side of the set to decode: its place and its file.
struct HeldSide {
	int cylinder;
	int head;
	std::span<const std::uint8_t> file;
};

std::vector<FluxSide *> sides_of(std::span<StreamSide> sides)
{
	std::vector<FluxSide *> flux_sides;
	for (StreamSide &s : sides)
		flux_sides.push_back(&s.side);
	return flux_sides;
}

// The copies of a group of sides, in the two steps of read_first_turns:
// each side's stream read from its file, then its copies from the first
// turn alone when it reads clean, else from its whole flux.  The streams
// go at the end of the first step.
void read_first_streams(std::span<const HeldSide> held, std::span<StreamSide> sides)
{
	for (std::size_t i = 0; i < held.size(); i++) {
		read_stream(sides[i], held[i].file);
		start_side(sides[i], held[i].cylinder, held[i].head);
	}
	auto blocks = std::make_unique<std::array<IntervalBlock, TRACKS_TOGETHER>>();
	read_first_turns(
		sides_of(sides),
		[&](std::size_t i, FluxTurns turns) { return next_run(sides[i], (*blocks)[i], turns); },
		[&](std::size_t i) {
			return sides[i].stream.complete && sides[i].done < sides[i].stream.flux.size();
		});
	for (StreamSide &s : sides)
		s.stream = KryofluxStream{};
}

// The streams of the sides not done are read again, the same flux, for
// the loop to go on where it stopped: holding them between the steps
// would take four bytes a byte of their files.
void read_other_streams(std::span<const HeldSide> held, std::span<StreamSide> sides)
{
	for (std::size_t i = 0; i < held.size(); i++)
		if (!sides[i].side.clean && !sides[i].side.unreadable)
			read_stream(sides[i], held[i].file);
	auto blocks = std::make_unique<std::array<IntervalBlock, TRACKS_TOGETHER>>();
	read_other_turns(sides_of(sides), [&](std::size_t i, FluxTurns turns) {
		return next_run(sides[i], (*blocks)[i], turns);
	});
	for (StreamSide &s : sides)
		s.stream = KryofluxStream{};
}

// The sides held for decoding, in the set's order: whole groups of up
// to TRACKS_TOGETHER, then the group begun.  The whole groups are decoded
// at once, each on a thread of its own where the shell gives threads,
// into decoded: the streams, their loops and at last their copies.
struct HeldSides {
	std::vector<HeldSide> sides;
	std::vector<std::size_t> group_ends; // of the whole groups
	std::size_t bytes = 0;               // of the whole groups' files
	std::size_t begun_bytes = 0;         // and of the group begun
	std::vector<StreamSide> decoded;

	std::size_t whole() const { return group_ends.empty() ? 0 : group_ends.back(); }
};

// A set on its way to its copies.
struct KryofluxDecode {
	const RunEach &run_each;
	ContainerRead read;
	HeldSides held;
	DecodedSide decoded;
};

// Decodes the whole groups held and files their tracks and copies in
// order; the last side's are left in decoded.
void read_held(KryofluxDecode &d)
{
	HeldSides &held = d.held;
	std::size_t count = held.whole();
	held.decoded.resize(count);
	auto group = [&](std::size_t g) {
		std::size_t at = g == 0 ? 0 : held.group_ends[g - 1];
		return std::pair(at, held.group_ends[g] - at);
	};
	d.run_each(held.group_ends.size(), [&](std::size_t g) {
		auto [at, n] = group(g);
		read_first_streams(std::span(held.sides).subspan(at, n),
				   std::span(held.decoded).subspan(at, n));
	});
	for (std::size_t g = 0; g < held.group_ends.size(); g++) {
		auto [at, n] = group(g);
		read_other_streams(std::span(held.sides).subspan(at, n),
				   std::span(held.decoded).subspan(at, n));
	}
	for (StreamSide &s : std::span(held.decoded).first(count)) {
		d.read.tracks.push_back({s.side.cylinder, s.side.head, s.problem});
		file_flux_copies(s.side.copies, s.side.cylinder, s.side.head, d.read);
	}
	if (count > 0)
		d.decoded = {held.sides[count - 1].file, held.decoded[count - 1].problem,
			     std::move(held.decoded[count - 1].side.copies)};
	held.sides.erase(held.sides.begin(), held.sides.begin() + static_cast<std::ptrdiff_t>(count));
	held.decoded.clear();
	held.group_ends.clear();
	held.bytes = 0;
}

// The most bytes of streams read at once: their intervals take four
// bytes a byte of their files, and their first turns make at most
// most_cell_bytes of one interval a byte, FIRST_TURN_BYTES_AT_ONCE in
// all.  A group alone may hold more.
constexpr std::size_t STREAM_BYTES_AT_ONCE = 2 * STREAM_BYTES_TOGETHER;
static_assert(most_cell_bytes(STREAM_BYTES_AT_ONCE) <= FIRST_TURN_BYTES_AT_ONCE);

// Closes the group begun; the whole groups held before it are decoded
// first where they and it would be more than SIDES_AT_ONCE sides or hold
// more than STREAM_BYTES_AT_ONCE.
void close_group(KryofluxDecode &d)
{
	HeldSides &held = d.held;
	if (held.whole() > 0 &&
	    (held.sides.size() > SIDES_AT_ONCE || held.bytes + held.begun_bytes > STREAM_BYTES_AT_ONCE))
		read_held(d);
	held.group_ends.push_back(held.sides.size());
	held.bytes += held.begun_bytes;
	held.begun_bytes = 0;
}

// Files the side of file from the copies of the last one decoded where
// their files are the same bytes (which must be decoded by then), else
// holds it to be decoded, in a group of its own where it would take the
// group begun past STREAM_BYTES_TOGETHER.
void take_side(KryofluxDecode &d, std::span<const std::uint8_t> file, int cylinder, int head)
{
	HeldSides &held = d.held;
	bool like_last = held.whole() > 0 ? same_file(held.sides[held.whole() - 1].file, file)
					  : same_file(d.decoded.file, file);
	if (like_last && held.whole() > 0)
		read_held(d);
	if (like_last) {
		d.read.tracks.push_back({cylinder, head, d.decoded.problem});
		file_flux_copies(d.decoded.copies, cylinder, head, d.read);
		return;
	}
	std::size_t begun = held.sides.size() - held.whole();
	if (begun > 0 && held.begun_bytes + file.size() > STREAM_BYTES_TOGETHER)
		close_group(d);
	held.sides.push_back({cylinder, head, file});
	held.begun_bytes += file.size();
	if (held.sides.size() - held.whole() == TRACKS_TOGETHER)
		close_group(d);
}

} // namespace

Result<ContainerRead> read_kryoflux_set(std::span<const std::vector<std::uint8_t>> files,
					const RunEach &run_each)
{
	KryofluxDecode d{run_each, {}, {}, {}};
	std::size_t tracks = std::min<std::size_t>(files.size(), DISK_TRACKS);
	for (std::size_t t = 0; t < tracks; t++) {
		if (files[t].empty())
			continue; // no such file: a track not held
		int cylinder = static_cast<int>(t) / DISK_HEADS;
		int head = static_cast<int>(t) % DISK_HEADS;
		if (files[t].size() > KRYOFLUX_STREAM_BYTES)
			return Refusal{place(cylinder, head) +
				       ": too large for a KryoFlux stream of a double-density track"};
		take_side(d, files[t], cylinder, head);
	}
	if (d.held.sides.size() > d.held.whole())
		close_group(d);
	read_held(d);
	if (!any_sector_found(d.read))
		return Refusal{NO_FLUX_SECTOR};
	return std::move(d.read);
}
