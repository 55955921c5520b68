// What the flux decoders (SCP files, KryoFlux stream sets) do alike once
// each has turned its bytes into a flux source: intervals in ticks for
// each track side, the turns of the disk marked in them, each turn's cell
// from its index time.  Several sides go through the loop together: their
// first turns, side by side; then, for the sides whose first turn the
// layout does not find clean, every turn after it, side by side again; and
// then the sectors are read from their cells.
#pragma once

#include "image/container/flux_track.hpp"
#include "image/container/layout.hpp"
#include "image/container/mfm_track.hpp"
#include "image/container/pll.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// The copies a side's flux gave: those of its first turn where that could
// be read alone (it is whole, and more turns follow), and those of all its
// turns where it was not clean.  Another side whose flux is the same bytes
// of the file is filed from them, and decoded once.
struct FluxCopies {
	std::optional<std::vector<SectorCopy>> first;
	std::optional<std::vector<SectorCopy>> all;
};

// A track side on its way from flux to sector copies.
struct FluxSide {
	int cylinder = 0;
	int head = 0;
	Pll pll{};
	CellStream cells;
	std::vector<std::size_t> turn_starts;
	std::size_t taken = 0;     // the intervals through the loop so far
	bool unreadable = false;   // its file holds no flux to read
	bool cut = false;          // the file ends within its flux
	bool clean = false;        // its first turn, read alone, reads clean
	bool first_unread = false; // its first turn is to be read alone still
	FluxCopies copies;
};

// The IDs a real turn holds, and more: nine sectors, and a few that the
// index cuts or that the loop reads twice at a weak spot.  The first
// turn of a side is read on any thread only where it holds no more.
inline constexpr std::size_t REAL_TURN_IDS = 64;

// Starts a side over for the track at cylinder, head, its loop at the
// nominal cell.
void start_flux_side(FluxSide &s, int cylinder, int head, double nominal);

// Files copies as the decode of the side at cylinder, head would have:
// the first turn's where the layout finds them clean for it, else all.
// Returns whether they were there: a first turn read alone is not all
// the copies of another track, for which it may not be clean.
bool file_flux_copies(const FluxCopies &copies, int cylinder, int head, ContainerRead &read);

// Which turns of a side the loop runs through.
enum class FluxTurns { FIRST, REST };

// A group of sides is read in two steps.  The first may run on any
// thread, as the groups of a file do not depend on one another, and is
// the costly one for a sound disk: the first turns go through the loop,
// side by side, and each is read alone where it can be.  A side whose
// first turn reads clean is then done.  The second step runs in the
// file's order: it reads the first turns that hold more IDs than a real
// one, which only a hostile file makes, then runs every turn after the
// first through the loop for the sides not clean, side by side again,
// and reads their sectors.  Between the steps only the copies of the
// clean sides and the cells of the others are kept, so that the groups
// read at once take little memory.
//
// next_run(i, turns) gives side i's next run of the loop within those
// turns, or nothing once the loop has passed them; first_alone(i), once
// the first turn is in the cells, whether it could be read alone.
template <typename NextRun, typename FirstAlone>
void read_first_turns(std::span<FluxSide *const> sides, NextRun next_run, FirstAlone first_alone)
{
	pll_run_all(sides.size(), [&](std::size_t i) -> std::optional<PllRun> {
		if (sides[i]->unreadable)
			return std::nullopt;
		return next_run(i, FluxTurns::FIRST);
	});
	for (std::size_t i = 0; i < sides.size(); i++) {
		FluxSide &s = *sides[i];
		s.copies = {};
		s.clean = false;
		s.first_unread = !s.unreadable && first_alone(i);
		if (!s.first_unread)
			continue;
		s.copies.first =
			turn_copies(s.cells, {s.cylinder, s.head, s.turn_starts, {}, false}, REAL_TURN_IDS);
		if (!s.copies.first)
			continue;
		s.first_unread = false;
		s.clean = track_reads_clean(*s.copies.first, s.cylinder, s.head);
		if (s.clean)
			s.cells = CellStream{};
	}
}

// The second step, once the first has run (see read_first_turns).
template <typename NextRun> void read_other_turns(std::span<FluxSide *const> sides, NextRun next_run)
{
	for (FluxSide *s : sides)
		if (s->first_unread) {
			s->copies.first =
				turn_copies(s->cells, {s->cylinder, s->head, s->turn_starts, {}, false});
			s->clean = track_reads_clean(*s->copies.first, s->cylinder, s->head);
		}
	pll_run_all(sides.size(), [&](std::size_t i) -> std::optional<PllRun> {
		if (sides[i]->unreadable || sides[i]->clean)
			return std::nullopt;
		return next_run(i, FluxTurns::REST);
	});
	for (FluxSide *s : sides) {
		if (s->unreadable) {
			s->copies.all.emplace();
		} else if (!s->clean) {
			std::size_t track_cells = close_track(s->cells);
			s->copies.all = side_copies(s->cells.bytes, track_cells,
						    {s->cylinder, s->head, s->turn_starts, {}, s->cut});
		}
		s->cells = CellStream{};
	}
}
