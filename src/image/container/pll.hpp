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

struct Pll {
	double nominal; // the cell in ticks of the flux clock
	double cell;    // the clock's present idea of it
	double offset;  // time since the centre of the last cell with a transition
};

// A loop for cells of nominal ticks.
Pll pll_start(double nominal);

// Takes the interval since the previous transition, in ticks, and appends
// the cells it covers, zeros and then the one of this transition.
void pll_feed(Pll &pll, double interval, CellStream &cells);
