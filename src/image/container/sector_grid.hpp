// Where the decoders gather the sectors they find, before any verdict.
//
// A track may hold a sector more than once: an HFE track that is longer
// than one turn of the disk starts over, and an imaging tool may keep
// every read it made.  The first good copy of a sector is the one kept; a
// later copy with other contents makes the sector ambiguous, and copies
// that could not be read only count while no good copy turns up.  When
// the disk is complete, every sector that is not good is listed, in the
// order of the raw image, with the reason of its best copy.
#pragma once

#include "image/container/container.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>

inline constexpr int SECTOR_SIZE_CODE = 2;  // 128 << 2 = 512 bytes
inline constexpr int LARGEST_SIZE_CODE = 6; // 8192 bytes
inline constexpr std::size_t SIZE_CODE_UNIT = 128;

// What is known of one sector so far.  Among copies that could not be
// read, the one read furthest gives the reason, so the unusable states are
// in that order: the last two of them carry bytes as read, which are
// better than none.  SECTOR_GOOD and SECTOR_DIFFERS are final.
enum SectorState : std::uint8_t {
	SECTOR_MISSING,
	SECTOR_ID_CRC,      // an ID naming it failed its CRC
	SECTOR_NO_DATA,     // a good ID with no data record after it
	SECTOR_WRONG_SIZE,  // a good ID with another size code
	SECTOR_UNAVAILABLE, // an imaging tool could not read it
	SECTOR_DATA_CRC,
	SECTOR_DATA_ERROR, // an imaging tool read it with a CRC error
	SECTOR_GOOD,
	SECTOR_DIFFERS, // good copies with different contents
};

struct TrackSlot {
	bool present = false;
	std::string problem; // the first thing wrong with the track as a whole
	std::array<SectorState, TRACK_SECTORS> sectors{};
	std::array<std::uint8_t, TRACK_SECTORS> size_codes{}; // of a SECTOR_WRONG_SIZE copy
	std::array<bool, TRACK_SECTORS> bytes_kept{};         // of a copy read with an error
};

struct SectorGrid {
	std::span<std::uint8_t> raw; // RAW_DISK_BYTES
	std::array<TrackSlot, DISK_CYLINDERS * DISK_HEADS> tracks;
};

// "cylinder 3 head 1" and "cylinder 3 head 1 sector 4".
std::string place(int cylinder, int head);
std::string place(int cylinder, int head, int sector);

TrackSlot &track_slot(SectorGrid &grid, int cylinder, int head);

// Keeps the first problem of a track.
void note_track_problem(TrackSlot &track, const std::string &what);

// Whether a copy whose ID names cylinder id_cylinder, head id_head and
// sector is one of this track's nine; if not, the track gets a problem.
bool sector_belongs(TrackSlot &track, int cylinder, int head, int id_cylinder, int id_head, int sector);

// A copy of sector (1 to 9) that could not be used, and why.
void note_bad_copy(TrackSlot &track, int sector, SectorState why, int size_code = SECTOR_SIZE_CODE);

// A copy of sector (1 to 9) whose data was read with an error (why is
// SECTOR_DATA_CRC or SECTOR_DATA_ERROR).  The bytes of the first such copy
// go into the image, where they stay unless a good copy turns up.
void note_bad_data(SectorGrid &grid, int cylinder, int head, int sector, SectorState why,
		   std::span<const std::uint8_t, SECTOR_BYTES> data);

// A good copy of sector (1 to 9) of the track at cylinder, head.
void note_good_copy(SectorGrid &grid, int cylinder, int head, int sector,
		    std::span<const std::uint8_t, SECTOR_BYTES> data);

// Appends every sector of the disk that is not good to damage, in the
// order of the raw image.
void collect_damage(const SectorGrid &grid, DiskDamage &damage);

// Whether any track holds a sector whose data was read, well or not.
bool any_sector_found(const SectorGrid &grid);
