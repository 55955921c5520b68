/*
 * Resets a side's state before its flux is read, and files copies already decoded under a given
 * track.
 */
#include "image/container/flux_driver.hpp"

void start_flux_side(FluxSide &s, int cylinder, int head, double nominal)
{
	s.cylinder = cylinder;
	s.head = head;
	s.pll = pll_start(nominal);
	clear_cells(s.cells);
	s.turn_starts.clear();
	s.taken = 0;
	s.unreadable = false;
	s.cut = false;
	s.clean = false;
	s.first_unread = false;
	s.copies = {};
}

bool file_flux_copies(const FluxCopies &copies, int cylinder, int head, ContainerRead &read)
{
	if (copies.first && track_reads_clean(*copies.first, cylinder, head)) {
		file_copies(read, *copies.first, cylinder, head);
		return true;
	}
	// Returning false leaves read untouched, so the caller still has to decode this side.
	if (!copies.all)
		return false;
	file_copies(read, *copies.all, cylinder, head);
	return true;
}
