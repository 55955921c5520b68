/*
 * Words where a damaged sector lies and why: damage_text picks the track or the sector form of
 * place, and the sector form extends the track form.
 */
#include "image/disk_geometry.hpp"

std::string place(int cylinder, int head)
{
	return "cylinder " + std::to_string(cylinder) + " head " + std::to_string(head);
}

std::string place(int cylinder, int head, int sector)
{
	return place(cylinder, head) + " sector " + std::to_string(sector);
}

std::string damage_text(const DamagedSector &d)
{
	if (d.whole_track)
		return place(d.cylinder, d.head) + ": " + d.reason;
	return place(d.cylinder, d.head, d.sector) + ": " + d.reason;
}
