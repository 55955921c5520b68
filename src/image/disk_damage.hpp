// What the damaged sectors of a disk mean for its tones.
//
// A container decoder lists the sectors it could not read well; the raw
// image holds their bytes as read or zeros.  Damage where the kind
// signature or the tone directory lie leaves nothing to go by, and the
// disk is refused; anywhere else it only touches what lies there: the
// disk name, shown as read, or the tones whose samples lie there, which
// are still written, with a warning.
#pragma once

#include "image/disk_geometry.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// The first damaged sector that holds part of bytes 0-7 or the tone
// directory, or nullptr.
const DamagedSector *fatal_damage(std::span<const DamagedSector> damage);

// The damaged sectors that hold part of the image bytes at to at + bytes.
struct DamageSeen {
	const DamagedSector *first; // nullptr: none
	int count;
	// Of them, those whose bytes are zeros, as nothing of them was read
	// (missing, or unavailable to the imaging tool): bytes read with a
	// CRC error are kept, and count as read.
	int unread;
	// Every sector that holds part of the bytes, damaged or not.
	int sectors;
};
DamageSeen damage_within(std::span<const DamagedSector> damage, std::size_t at, std::size_t bytes);

// The reason a disk is refused for its first fatal damaged sector d; of a
// flux file, with how many of the disk's sectors were read.
std::string refusal_reason(const DamagedSector &d, std::span<const DamagedSector> damage, bool flux);

// The warning of -l: "3 damaged sectors, the first cylinder 59 head 1
// sector 7: data CRC error".  damage must not be empty.
std::string disk_damage_warning(std::span<const DamagedSector> damage);

// Whether none of the sectors seen yielded a byte: there are some, and
// every one of them is zeros.
bool nothing_read(DamageSeen seen);

// The warning of a tone of slot whose file file_name holds samples from
// damaged sectors: "tone 23 (PAD.wav): cylinder 59 head 1 sector 7: data
// CRC error and 2 more".  seen.first must not be nullptr.
std::string tone_damage_warning(int slot, std::string_view file_name, DamageSeen seen);

// Why a tone of which nothing_read is not written: "none of its 36
// sectors could be read".
std::string unread_reason(DamageSeen seen);

// The warning of such a tone, naming the file it would have had:
// "tone 33 (ORGAN.wav): not written: none of its 36 sectors could be
// read".
std::string unread_tone_warning(int slot, std::string_view file_name, DamageSeen seen);
