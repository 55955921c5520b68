// What a floppy gives, and the one place where it becomes the raw image.
//
// A decoder reads a container as a floppy controller reads a disk: it
// finds sectors by their ID fields, and every time it meets one it keeps a
// copy (the ID, the bytes, whether the CRC or the imaging tool says they
// are good, which turn of the disk or which record it came from).  A track
// may hold a sector more than once, a flux file keeps several turns, an
// imaging tool may keep every read it made; and a file may end early or
// leave tracks out.  The layout step below turns the copies and the list
// of tracks the file holds into the raw image and the list of sectors
// that could not be read well.  Only the decoders and the step that
// takes their result see what is declared here; the disk's geometry and
// the damage the layout gives are in disk_geometry.hpp.
#pragma once

#include "image/disk_geometry.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// How one copy of a sector was read.  Among copies that could not be
// used, the one read furthest gives the reason, so the states run in that
// order: the last three carry bytes as read, which are better than none.
enum CopyState : std::uint8_t {
	COPY_ID_CRC,      // an ID naming it failed its CRC: nothing else trusted
	COPY_NO_DATA,     // a good ID with no data record after it
	COPY_WRONG_SIZE,  // a good ID with another size code (size_code)
	COPY_UNAVAILABLE, // an imaging tool could not read it
	COPY_DATA_CRC,    // the data record failed its CRC
	COPY_DATA_ERROR,  // an imaging tool read it with a CRC error
	COPY_GOOD,        // the data CRC (or the imaging tool) says good
};

// One copy of a sector as a decoder met it.
struct SectorCopy {
	// The track it was read from: where the head was.
	int track_cylinder;
	int track_head;
	// What its ID field names.
	int cylinder;
	int head;
	int sector;
	int size_code;
	CopyState state;
	// Some of its cells were weak (they read at random): even a good CRC
	// proves little.
	bool weak;
	// Which turn of the disk or which record of the file it came from,
	// counted from 0 in the order read.
	int copy;
	// The bytes of a copy whose data was read (COPY_DATA_CRC and on).
	std::array<std::uint8_t, SECTOR_BYTES> bytes;
	// How many copies read alike this one stands for (see keep_copy).
	std::uint32_t repeats = 1;
};

// A track the file holds, and the first thing wrong with it as a whole
// that a decoder found (an encoding it cannot read), or nothing.
struct HeldTrack {
	int cylinder;
	int head;
	std::string problem;
};

// See keep_copy.
inline constexpr std::size_t MAX_BAD_COPIES = 8;

// What keep_copy has kept of one sector of the disk.
struct KeptSector {
	int furthest = -1;    // the furthest state of a copy kept
	bool sound = false;   // a good copy without weak cells is kept
	bool differs = false; // and a second that differs from it
	bool weak = false;    // a good copy with weak cells is kept
	std::uint32_t sound_at = 0;
	std::uint8_t bad = 0; // how many copies read with an error are kept
	std::array<std::uint32_t, MAX_BAD_COPIES> bad_at{};
};

// What keep_copy knows of the copies kept so far.
struct KeptCopies {
	std::vector<KeptSector> sectors; // DISK_SECTORS, once a copy is kept
	std::vector<bool> problem;       // per track: a copy naming what is not its own is kept
	bool bytes = false;              // a copy with bytes was met, kept or not
};

// What a decoder read from a container: the sector copies in the order
// met, and the tracks the file holds.  Copies and tracks beyond the disk's
// geometry are passed over by the layout.
struct ContainerRead {
	std::vector<SectorCopy> copies;
	std::vector<HeldTrack> tracks;
	KeptCopies kept;
};

// Adds a copy to those read, unless the layout's verdict would be the
// same without it.  A sector met again and again, as a hostile file can
// make it in every turn of every track, so takes a bounded number of
// copies: the copy read furthest (one per state, as each supersedes the
// last), the first good copy and the first good one that differs from
// it, the first good copy with weak cells, and the first MAX_BAD_COPIES
// distinct copies read with an error, each counting the copies alike it
// stands for.  A copy naming another track, or no sector of nine, counts
// once per track: only the first such tells the track's problem.  The
// layout of the copies kept is that of all copies met, for any sector
// met with no more distinct copies read with an error than that.
void keep_copy(ContainerRead &read, const SectorCopy &copy);

// A copy whose bytes are not needed (its state before COPY_DATA_CRC).
SectorCopy copy_without_data(int track_cylinder, int track_head, int cylinder, int head, int sector,
			     int size_code, CopyState state, int copy);

// The raw image of a whole disk (FULL_DISK_BYTES) and its damaged sectors.
struct DiskLayout {
	std::vector<std::uint8_t> raw;
	DiskDamage damage;
};

// Builds the raw image from the copies.  For each sector of each track the
// file holds: a good copy wins; two good copies that differ are damage
// (the first kept); with no good copy, three or more copies read with an
// error give their byte-wise majority, fewer the first as read; a copy
// with weak cells counts as read with an error.  A sector without a
// copy of its bytes is zeros and damage, with the reason of the copy read
// furthest; the sectors of a track the file does not hold are "track
// missing".
DiskLayout lay_out(const ContainerRead &read);

// Whether the layout of these copies alone, read from the track at
// cylinder, head, gives every sector of it good and the track no problem.
// A flux decoder asks it of a track's first turn: the turns still to come
// could then only repeat it, and reading one turn in place of several is
// what makes a flux file quick.
bool track_reads_clean(std::span<const SectorCopy> copies, int cylinder, int head);

// Whether any copy's data was read, well or not.
bool any_sector_found(const ContainerRead &read);
