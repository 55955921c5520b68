// A second, plain statement of how the copies of sectors that a decoder
// read become the raw image and its damage: what the container target
// holds the program's layout step to.  It shares no code with the program.
//
// For every sector of a track the file holds: a good copy wins, and two
// good copies that differ are damage (the first kept); a good copy with
// weak cells is damage "weak bits", its bytes kept, when no sound good
// copy exists; with copies read with an error only, three or more give
// their majority byte by byte, fewer the first as read; a sector with no
// bytes read is zeros.  The reason of a damaged sector is that of its
// copy read furthest.  A track the file does not hold is "track missing",
// and a track that holds a copy with another track's ID, or a sector
// number not of the nine, is damaged as a whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// How far a copy was read, in this order: furthest last.
enum RefCopyState {
	REF_ID_CRC,      // the ID failed its CRC
	REF_NO_DATA,     // no data record after a good ID
	REF_WRONG_SIZE,  // a good ID of another size code
	REF_UNAVAILABLE, // the imaging tool could not read it
	REF_DATA_CRC,    // the data failed its CRC (bytes as read)
	REF_DATA_ERROR,  // the imaging tool read it with an error (bytes as read)
	REF_GOOD,
};

struct RefCopy {
	int track_cylinder, track_head; // read from
	int cylinder, head, sector;     // as its ID names them
	int size_code;
	RefCopyState state;
	bool weak;
	std::array<std::uint8_t, 512> bytes; // of REF_DATA_CRC and on
};

struct RefTrack {
	int cylinder, head;
	std::string problem; // "": none
};

// What a damaged sector's 512 bytes are: as read (or chosen among the
// copies), zeros for a sector not found, zeros for one an imaging tool
// could not read.
enum RefDamageKind { REF_BYTES_KEPT, REF_ZEROS, REF_UNREADABLE };

struct RefDamage {
	int cylinder, head, sector;
	RefDamageKind kind;
	bool whole_track;
	std::string reason;
};

struct RefLayout {
	std::vector<std::uint8_t> raw; // 737,280 bytes
	std::vector<RefDamage> damage; // in the order of the raw image
};

RefLayout expected_layout(const std::vector<RefCopy> &copies, const std::vector<RefTrack> &tracks);
