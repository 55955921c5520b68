#include "image/container/pll.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The share of a transition's phase error that the clock takes over, and
// the share per cell that goes into its period.  A weaker phase pull
// averages the shift of single transitions away, a stronger one follows a
// speed that wavers from one transition to the next; this balance reads a
// disk whose transitions each stray by a quarter of a cell.  The period
// pull is weak, so that the noise of single transitions stays out of the
// period while it still follows a slow drift of a few per cent.
constexpr double PHASE_GAIN = 0.6;
constexpr double PERIOD_GAIN = 0.005;
// How far the period may stray from the nominal cell: a drive turns well
// within this of its speed, and a loop in noise must not run away.
constexpr double PERIOD_RANGE = 0.15;
// MFM has at most three cells without a transition.  A longer silence is
// unformatted or damaged disk: its cells are kept short, and the clock
// starts over from the transition that ends it.
constexpr unsigned LONGEST_RUN = 16;

// 1 / n for the runs a transition can end, so that no division lies on
// the loop's chain.
constexpr std::array<double, LONGEST_RUN + 1> make_reciprocals()
{
	std::array<double, LONGEST_RUN + 1> r{};
	for (unsigned n = 1; n <= LONGEST_RUN; n++)
		r[n] = 1.0 / n;
	return r;
}

constexpr std::array<double, LONGEST_RUN + 1> RECIPROCALS = make_reciprocals();

// Cells are gathered in a word and go to the stream four bytes at a time.
constexpr unsigned WORD_CELLS = 32;

} // namespace

Pll pll_start(double nominal)
{
	return Pll{nominal, nominal, 0};
}

void pll_run(Pll &pll, std::span<const double> intervals, CellStream &cells)
{
	// The loop's state in locals: each transition's cells depend on the
	// last one's, so the time per transition is the length of this chain.
	// The period a transition corrects is the one used a transition later
	// (next), which keeps its arithmetic off the chain; a period that
	// moves by a fraction of a per cent per transition loses nothing by
	// the delay.
	double cell = pll.cell;
	double next = pll.cell;
	double offset = pll.offset;
	const double shortest = pll.nominal * (1 - PERIOD_RANGE);
	const double longest = pll.nominal * (1 + PERIOD_RANGE);
	std::uint64_t word = cells.pending;
	unsigned bits = cells.pending_cells;
	for (double interval : intervals) {
		double t = offset + interval;
		// The nearest whole number of cells: MFM's two to four by
		// comparison, which is faster than a division.
		unsigned n =
			t < 4.5 * cell
				? (t >= 0.5 * cell) + (t >= 1.5 * cell) + (t >= 2.5 * cell) +
					  (t >= 3.5 * cell)
				: static_cast<unsigned>(std::min(t / cell + 0.5, double{LONGEST_RUN + 1}));
		if (n == 0) { // a transition within the cell of the last: taken as noise
			offset = t;
			continue;
		}
		if (n > LONGEST_RUN) {
			n = LONGEST_RUN;
			offset = 0;
		} else {
			double error = t - n * cell;
			offset = error * (1 - PHASE_GAIN);
			double corrected =
				std::clamp(next + PERIOD_GAIN * error * RECIPROCALS[n], shortest, longest);
			cell = next;
			next = corrected;
		}
		word = word << n | 1; // n - 1 cells without a transition, then one with
		bits += n;
		if (bits >= WORD_CELLS) {
			bits -= WORD_CELLS;
			std::uint32_t out = static_cast<std::uint32_t>(word >> bits);
			cells.bytes.insert(cells.bytes.end(), {static_cast<std::uint8_t>(out >> 24),
							       static_cast<std::uint8_t>(out >> 16),
							       static_cast<std::uint8_t>(out >> 8),
							       static_cast<std::uint8_t>(out)});
			word &= (std::uint64_t{1} << bits) - 1;
		}
	}
	pll.cell = next;
	pll.offset = offset;
	cells.pending = 0;
	cells.pending_cells = 0;
	for (; bits >= CELLS_PER_STREAM_BYTE; bits -= CELLS_PER_STREAM_BYTE)
		append_cells(cells, static_cast<std::uint32_t>(word >> (bits - CELLS_PER_STREAM_BYTE)),
			     CELLS_PER_STREAM_BYTE);
	append_cells(cells, static_cast<std::uint32_t>(word), bits);
}
