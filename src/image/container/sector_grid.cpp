/*
 * Merges the copies of each sector into one grid, then turns every sector that did not end good
 * into a damage entry with its reason. Good copies settle a sector's bytes, while bad ones only
 * refine the reason or lend bytes until a good one comes. The recording functions compare
 * SectorState values by their order, so moving an enumerator changes which reason wins. They index
 * by sector number without a range check, so a number must first pass a test such as
 * sector_belongs.
 */
#include "image/container/sector_grid.hpp"

#include <algorithm>

namespace {

std::span<std::uint8_t, SECTOR_BYTES> sector_bytes(SectorGrid &grid, int cylinder, int head, int sector)
{
	return grid.raw.subspan(raw_sector_offset(cylinder, head, sector)).first<SECTOR_BYTES>();
}

std::string state_reason(SectorState state, int size_code)
{
	switch (state) {
	case SECTOR_MISSING:
		return "missing";
	case SECTOR_ID_CRC:
		return "ID CRC error";
	case SECTOR_NO_DATA:
		return "no data after its ID";
	case SECTOR_WRONG_SIZE:
		// A code above the largest is printed as it stands and never reaches the shift below.
		if (size_code > LARGEST_SIZE_CODE)
			return "size code " + std::to_string(size_code) + ", not 512 bytes";
		return std::to_string(SIZE_CODE_UNIT << size_code) + " bytes, not 512";
	case SECTOR_DATA_CRC:
		return "data CRC error";
	case SECTOR_UNAVAILABLE:
		return "data unavailable";
	case SECTOR_DATA_ERROR:
		return "data error";
	case SECTOR_DIFFERS:
		return "two copies with different contents";
	case SECTOR_GOOD:
		break;
	}
	return "";
}

// Called only for states other than SECTOR_GOOD; the default takes in missing sectors, ID CRC
// errors, absent data and wrong sizes.
SectorDamage damage_class(SectorState state)
{
	switch (state) {
	case SECTOR_DATA_CRC:
	case SECTOR_DATA_ERROR:
	case SECTOR_DIFFERS:
		return DAMAGE_CRC_ERROR;
	case SECTOR_UNAVAILABLE:
		return DAMAGE_UNAVAILABLE;
	default:
		return DAMAGE_MISSING;
	}
}

} // namespace

std::string place(int cylinder, int head)
{
	return "cylinder " + std::to_string(cylinder) + " head " + std::to_string(head);
}

std::string place(int cylinder, int head, int sector)
{
	return place(cylinder, head) + " sector " + std::to_string(sector);
}

TrackSlot &track_slot(SectorGrid &grid, int cylinder, int head)
{
	return grid.tracks[static_cast<std::size_t>(DISK_HEADS * cylinder + head)];
}

void note_track_problem(TrackSlot &track, const std::string &what)
{
	// The first problem noted stays; an empty string means none.
	if (track.problem.empty())
		track.problem = what;
}

bool sector_belongs(TrackSlot &track, int cylinder, int head, int id_cylinder, int id_head, int sector)
{
	// The number is tested before the address, so sector 12 with a foreign cylinder is reported as
	// unexpected.
	if (sector < FIRST_SECTOR || sector >= FIRST_SECTOR + TRACK_SECTORS) {
		note_track_problem(track, "unexpected sector " + std::to_string(sector) + " (not 1 to 9)");
		return false;
	}
	if (id_cylinder != cylinder || id_head != head) {
		note_track_problem(track, "sector " + std::to_string(sector) + " has the ID of " +
						  place(id_cylinder, id_head));
		return false;
	}
	return true;
}

void note_bad_copy(TrackSlot &track, int sector, SectorState why, int size_code)
{
	std::size_t i = static_cast<std::size_t>(sector - FIRST_SECTOR);
	// A later bad copy counts only if its state ranks higher, and its size code is stored with it
	// so that the two describe the same copy.
	if (track.sectors[i] < SECTOR_GOOD && why > track.sectors[i]) {
		track.sectors[i] = why;
		track.size_codes[i] = static_cast<std::uint8_t>(size_code);
	}
}

void note_bad_data(SectorGrid &grid, int cylinder, int head, int sector, SectorState why,
		   std::span<const std::uint8_t, SECTOR_BYTES> data)
{
	TrackSlot &track = track_slot(grid, cylinder, head);
	std::size_t i = static_cast<std::size_t>(sector - FIRST_SECTOR);
	// A good copy leaves bytes_kept unset, so without this return a later bad copy would overwrite
	// good bytes.
	if (track.sectors[i] >= SECTOR_GOOD)
		return;
	note_bad_copy(track, sector, why);
	// The first bad copy's bytes stay, even when a later one raises the state.
	if (!track.bytes_kept[i]) {
		std::span<std::uint8_t, SECTOR_BYTES> kept = sector_bytes(grid, cylinder, head, sector);
		std::copy(data.begin(), data.end(), kept.begin());
		track.bytes_kept[i] = true;
	}
}

void note_good_copy(SectorGrid &grid, int cylinder, int head, int sector,
		    std::span<const std::uint8_t, SECTOR_BYTES> data)
{
	SectorState &state =
		track_slot(grid, cylinder, head).sectors[static_cast<std::size_t>(sector - FIRST_SECTOR)];
	std::span<std::uint8_t, SECTOR_BYTES> kept = sector_bytes(grid, cylinder, head, sector);
	// A difference is final: after copies A, B, A the state is still SECTOR_DIFFERS, and the grid
	// holds the first A.
	if (state == SECTOR_DIFFERS)
		return;
	if (state == SECTOR_GOOD) {
		if (!std::equal(data.begin(), data.end(), kept.begin()))
			state = SECTOR_DIFFERS;
		return;
	}
	// Replaces whatever bytes and reason bad copies left.
	std::copy(data.begin(), data.end(), kept.begin());
	state = SECTOR_GOOD;
}

void collect_damage(const SectorGrid &grid, DiskDamage &damage)
{
	for (int c = 0; c < DISK_CYLINDERS; c++) {
		for (int h = 0; h < DISK_HEADS; h++) {
			const TrackSlot &track = grid.tracks[static_cast<std::size_t>(DISK_HEADS * c + h)];
			for (std::size_t i = 0; i < track.sectors.size(); i++) {
				SectorState state = track.present ? track.sectors[i] : SECTOR_MISSING;
				if (state == SECTOR_GOOD)
					continue;
				DamagedSector d{c,
						h,
						FIRST_SECTOR + static_cast<int>(i),
						damage_class(state),
						false,
						state_reason(state, track.size_codes[i])};
				// A track that is not there, or that holds what is not
				// its own, explains its missing sectors better than
				// each sector could.
				if (!track.present || !track.problem.empty()) {
					// Each bad sector still gets its own entry, and its damage class still follows
					// its own state; only the text becomes the track's.
					d.whole_track = true;
					d.reason = track.present ? track.problem : "track missing";
				}
				damage.push_back(d);
			}
		}
	}
}

bool any_sector_found(const SectorGrid &grid)
{
	// States ranked below SECTOR_DATA_CRC do not count as a find.
	for (const TrackSlot &track : grid.tracks)
		for (SectorState state : track.sectors)
			if (state >= SECTOR_DATA_CRC)
				return true;
	return false;
}

std::string damage_text(const DamagedSector &d)
{
	// The sector number is left out, so entries of one track that share its reason give identical
	// text.
	if (d.whole_track)
		return place(d.cylinder, d.head) + ": " + d.reason;
	return place(d.cylinder, d.head, d.sector) + ": " + d.reason;
}
