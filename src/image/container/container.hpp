// Floppy image containers: HFE files of HxC and Gotek floppy emulators,
// ImageDisk (IMD) files and SuperCard Pro (SCP) flux files, decoded in
// memory to the raw sector image that the reader works on.
//
// The samplers' floppy is an ordinary double-density MFM disk: 80
// cylinders, 2 heads, 9 sectors of 512 bytes numbered 1 to 9 (250 kbit/s,
// 300 rpm).  The raw image holds sector s of cylinder c, head h at
// 4608 * (2c + h) + 512 * (s - 1).  A decoder is a pure function from the
// container's bytes to that image and the list of the sectors it could
// not read well, or to one reason why the file cannot be read at all; it
// never reads past the bytes it was given.  Which damaged sectors matter
// is not the decoder's business: that depends on what the disk holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum ContainerKind { CONTAINER_RAW, CONTAINER_HFE, CONTAINER_IMD, CONTAINER_SCP };

inline constexpr int DISK_CYLINDERS = 80;
inline constexpr int DISK_HEADS = 2;
inline constexpr int TRACK_SECTORS = 9;
inline constexpr int FIRST_SECTOR = 1;
inline constexpr std::size_t SECTOR_BYTES = 512;
inline constexpr std::size_t RAW_TRACK_BYTES = TRACK_SECTORS * SECTOR_BYTES;
inline constexpr std::size_t RAW_DISK_BYTES = DISK_CYLINDERS * DISK_HEADS * RAW_TRACK_BYTES; // 737,280

inline constexpr int DISK_SECTORS = DISK_CYLINDERS * DISK_HEADS * TRACK_SECTORS; // 1,440

// Where sector (1 to 9) of cylinder, head lies in the raw image.
inline constexpr std::size_t raw_sector_offset(int cylinder, int head, int sector)
{
	return RAW_TRACK_BYTES * static_cast<std::size_t>(DISK_HEADS * cylinder + head) +
	       SECTOR_BYTES * static_cast<std::size_t>(sector - FIRST_SECTOR);
}

// The container signatures at the start of a file: HFE versions 1 and 3,
// ImageDisk and SuperCard Pro.
inline constexpr char HFE_SIGNATURE[] = "HXCPICFE";
inline constexpr char HFE_V3_SIGNATURE[] = "HXCHFEV3";
inline constexpr char IMD_SIGNATURE[] = "IMD ";
inline constexpr char SCP_SIGNATURE[] = "SCP";

// What became of a sector that could not be read well, and so what its
// 512 bytes in the raw image are.
enum SectorDamage {
	// Read with a CRC error (or an imaging tool read it with one, or two
	// good copies differ): the bytes as read are kept.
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

// "cylinder 59 head 1 sector 7: data CRC error", or for a reason of the
// whole track "cylinder 0 head 0: sector 1 has the ID of cylinder 0 head 1".
std::string damage_text(const DamagedSector &d);

// The kind of a file from its first bytes: HFE (either version), IMD, SCP,
// or anything else, which is taken as a raw image.
ContainerKind container_kind(std::span<const std::uint8_t> file);

// Decodes a container file into the raw image.  Returns 0 with raw
// holding exactly RAW_DISK_BYTES bytes and damage listing every sector
// that could not be read well; or 1 with raw and damage empty and error
// set to a one-line reason (no newline) why the file cannot be read.
int decode_container(std::span<const std::uint8_t> file, std::vector<std::uint8_t> &raw, DiskDamage &damage,
		     std::string &error);

// The decoders of each kind, as decode_container calls them: raw must
// hold RAW_DISK_BYTES zero bytes; on failure the contents of raw and
// damage are unspecified.
int decode_hfe(std::span<const std::uint8_t> file, std::span<std::uint8_t> raw, DiskDamage &damage,
	       std::string &error);
int decode_imd(std::span<const std::uint8_t> file, std::span<std::uint8_t> raw, DiskDamage &damage,
	       std::string &error);
int decode_scp(std::span<const std::uint8_t> file, std::span<std::uint8_t> raw, DiskDamage &damage,
	       std::string &error);

// Whether count bytes from at are in the file, for offsets and lengths a
// decoder reads from the file itself: checked without overflow.
inline bool within(std::span<const std::uint8_t> file, std::size_t at, std::size_t count)
{
	return at <= file.size() && count <= file.size() - at;
}
