// A phase-locked loop that turns flux transitions back into MFM cells.
//
// A drive reports the time between two flux transitions; the cells are
// what a controller's data separator makes of them.  It runs a clock at
// the cell rate, puts each transition in the cell whose window it falls
// in, and pulls the clock a little towards every transition: the phase,
// so that the jitter of one transition does not carry over to the next,
// and the period, so that the clock follows a disk that turns a few per
// cent fast or slow, or speeds up and slows down within a turn.
#pragma once

#include "image/container/mfm_track.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// MFM has at most three cells without a transition.  A longer silence is
// unformatted or damaged disk: its cells are kept short, and the clock
// starts over from the transition that ends it.
inline constexpr unsigned LONGEST_RUN = 16;

// The most bytes of cells that count intervals can make.
inline constexpr std::size_t most_cell_bytes(std::size_t count)
{
	return count * (LONGEST_RUN / CELLS_PER_STREAM_BYTE);
}

struct Pll {
	double nominal; // the cell in ticks of the flux clock
	double cell;    // the clock's present idea of it
	double offset;  // time since the centre of the last cell with a transition
};

// A loop for cells of nominal ticks.
Pll pll_start(double nominal);

// Takes the intervals between transitions, in ticks, one after the other,
// and appends the cells each covers: zeros, then the one of its transition.
// The period corrected by the last transition of a run is the one the
// next run starts with, so the cells depend on where the runs are cut: a
// decoder that cuts them in the same places gets the same cells.
void pll_run(Pll &pll, std::span<const double> intervals, CellStream &cells);

// One call of pll_run: a loop, the intervals it takes next, and its cells.
struct PllRun {
	Pll &pll;
	std::span<const double> intervals;
	CellStream &cells;
};

// The same as pll_run for each, in turn, to the last cell; but the loops,
// which do not depend on one another, run side by side, about three times
// as fast as one after the other: each transition of one loop waits on
// the last, and the processor works on four loops' chains at once.  Each
// run has a loop and a stream of its own.
void pll_run_side_by_side(std::span<const PllRun> runs);

// Drives loops to the end of their flux, side by side: next_run(i) gives
// loop i's next run, or nothing once it has no more.  Each loop gets the
// cells that its runs, one after the other through pll_run, would give.
template <typename NextRun> void pll_run_all(std::size_t loops, NextRun next_run)
{
	std::vector<PllRun> runs;
	for (;;) {
		runs.clear();
		for (std::size_t i = 0; i < loops; i++)
			if (std::optional<PllRun> run = next_run(i))
				runs.push_back(*run);
		if (runs.empty())
			return;
		pll_run_side_by_side(runs);
	}
}
