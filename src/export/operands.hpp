// The operands of -x and -X: which slots a tone number, or two joined by
// a hyphen, names.
#pragma once

#include "image/disk_image.hpp"

#include <string_view>

inline constexpr int LAST_SLOT = TONE_SLOTS - 1;

// The slots an operand names, first to last; for a single number both
// are its slot.  Either may lie outside 0 to LAST_SLOT.
struct SlotRange {
	int first;
	int last;
};

// An operand number read as atoi reads it (white space, a sign, digits up
// to the first other character, 0 when none), but held to the int range
// so that a huge number selects nothing instead of wrapping.
int read_operand_number(std::string_view text);

// The slots of an operand: a tone number, or two joined by a hyphen.
SlotRange operand_slots(std::string_view operand);
