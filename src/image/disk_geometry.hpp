// The samplers' floppy disk: its geometry, where each sector lies in the
// raw image, and the sectors of a disk that could not be read well.  A
// container's decoders find sectors by this geometry (see
// container/layout.hpp); the readers, the export and the shells see only
// the raw image and its damage.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The samplers' floppy is an ordinary double-density MFM disk: 80
// cylinders, 2 heads, 9 sectors of 512 bytes numbered 1 to 9 (250 kbit/s,
// 300 rpm).  The raw image holds sector s of cylinder c, head h at
// 4608 * (2c + h) + 512 * (s - 1).
inline constexpr int DISK_CYLINDERS = 80;
inline constexpr int DISK_HEADS = 2;
inline constexpr int DISK_TRACKS = DISK_CYLINDERS * DISK_HEADS;
inline constexpr int TRACK_SECTORS = 9;
inline constexpr int FIRST_SECTOR = 1;
inline constexpr std::size_t SECTOR_BYTES = 512;
inline constexpr int SECTOR_SIZE_CODE = 2; // 128 << 2 = 512 bytes
inline constexpr std::size_t SIZE_CODE_UNIT = 128;
inline constexpr int LARGEST_SIZE_CODE = 6; // 8192 bytes
inline constexpr std::size_t TRACK_BYTES = TRACK_SECTORS * SECTOR_BYTES;
inline constexpr std::size_t FULL_DISK_BYTES = DISK_TRACKS * TRACK_BYTES; // 737,280
inline constexpr int DISK_SECTORS = DISK_TRACKS * TRACK_SECTORS;          // 1,440

// Where sector (1 to 9) of cylinder, head lies in the raw image.
inline constexpr std::size_t raw_sector_offset(int cylinder, int head, int sector)
{
	return TRACK_BYTES * static_cast<std::size_t>(DISK_HEADS * cylinder + head) +
	       SECTOR_BYTES * static_cast<std::size_t>(sector - FIRST_SECTOR);
}

// What became of a sector that could not be read well, and so what its
// 512 bytes in the raw image are.
enum SectorDamage {
	// Read with a CRC error (or an imaging tool read it with one, or two
	// good copies differ, or its cells were weak): the bytes as read are
	// kept.
	DAMAGE_CRC_ERROR,
	// Not found, or no data of 512 bytes under its ID: zero bytes.
	DAMAGE_MISSING,
	// An imaging tool recorded that it could not read it: zero bytes.
	DAMAGE_UNAVAILABLE,
};

struct DamagedSector {
	int cylinder;
	int head;
	int sector; // 1 to 9
	SectorDamage why;
	// The reason concerns the whole track ("track missing", a sector
	// carrying another track's ID), so the place shown names no sector.
	bool whole_track;
	std::string reason; // "data CRC error", "missing", ...
};

// The damaged sectors of a disk in the order of the raw image.
using DiskDamage = std::vector<DamagedSector>;

// "cylinder 3 head 1" and "cylinder 3 head 1 sector 4".
std::string place(int cylinder, int head);
std::string place(int cylinder, int head, int sector);

// "cylinder 59 head 1 sector 7: data CRC error", or for a reason of the
// whole track "cylinder 0 head 0: sector 1 has the ID of cylinder 0 head 1".
std::string damage_text(const DamagedSector &d);
