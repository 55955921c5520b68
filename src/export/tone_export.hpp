// Turning the tones of a disk image into WAV files: which tones an operand
// selects and the names their files get.  The bytes of a file are made by
// render_tone_wav (tone_wav.hpp); the command line writes them.
#pragma once

#include "image/disk_image.hpp"

#include <string>
#include <string_view>

// Output words per block: 256 KiB, so that a write costs nothing per
// sample and a whole-bank tone takes two writes.  An even count keeps
// every block of a span on pair boundaries when the span starts on one.
inline constexpr int EXPORT_BLOCK_SAMPLES = 131072;

inline constexpr int RATE_30K = 30000;
inline constexpr int RATE_15K = 15000;

inline constexpr int LAST_SLOT = TONE_SLOTS - 1;

// The slots an operand names, first to last; for a single number both
// are its slot.  Either may lie outside 0 to LAST_SLOT.
struct SlotRange {
	int first;
	int last;
};

// The two names a tone's file may take: "<base>.wav", and when that is
// taken, "<group><position><base>.wav".
struct ToneFileNames {
	std::string first;
	std::string second;
};

// The sample rate a tone was recorded at.
int tone_sample_rate(const ToneRecord &tone);

// A tone name made fit for a file name in the current directory; with
// windows_names also for the rules of Windows.
std::string tone_file_base_name(const ToneRecord &tone, bool windows_names);

// The two candidate names of the tone in the slot.
ToneFileNames tone_file_names(const ToneRecord &tone, int slot, bool windows_names);

// An operand number read as atoi reads it (white space, a sign, digits up
// to the first other character, 0 when none), but held to the int range
// so that a huge number selects nothing instead of wrapping.
int read_operand_number(std::string_view text);

// The slots of an operand: a tone number, or two joined by a hyphen.
SlotRange operand_slots(std::string_view operand);
