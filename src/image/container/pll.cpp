#include "image/container/pll.hpp"

#include <algorithm>
#include <cmath>

namespace {

// The share of a transition's phase error that the clock takes over, and
// the share per cell that goes into its period.  A strong phase pull
// follows the disk closely; a weak period pull keeps the noise of single
// transitions out of the period while still following a slow drift.
constexpr double PHASE_GAIN = 0.6;
constexpr double PERIOD_GAIN = 0.04;
// How far the period may stray from the nominal cell: a drive turns well
// within this of its speed, and a loop in noise must not run away.
constexpr double PERIOD_RANGE = 0.15;
// MFM has at most three cells without a transition.  A longer silence is
// unformatted or damaged disk: its cells are kept short, and the clock
// starts over from the transition that ends it.
constexpr double LONGEST_RUN = 16;

} // namespace

Pll pll_start(double nominal)
{
	return Pll{nominal, nominal, 0};
}

void pll_feed(Pll &pll, double interval, CellStream &cells)
{
	double t = pll.offset + interval;
	double n = std::round(t / pll.cell);
	if (n < 1) { // a transition within the cell of the last: taken as noise
		pll.offset = t;
		return;
	}
	if (n > LONGEST_RUN) {
		append_cells(cells, 1, static_cast<unsigned>(LONGEST_RUN));
		pll.offset = 0;
		return;
	}
	append_cells(cells, 1, static_cast<unsigned>(n));
	double error = t - n * pll.cell;
	pll.cell = std::clamp(pll.cell + PERIOD_GAIN * error / n, pll.nominal * (1 - PERIOD_RANGE),
			      pll.nominal * (1 + PERIOD_RANGE));
	pll.offset = error * (1 - PHASE_GAIN);
}
