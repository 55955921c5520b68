// The usage text as the program must print it, byte for byte: what the
// tests and the command-line fuzz target expect, written apart from the
// program's own copy so that a change to either shows.
#pragma once

#include <string_view>

inline constexpr std::string_view USAGE_TEXT =
	"Usage: tonerip -h|-l <file>|[-r] -{x|X} <file> [s1 .. sn]\n"
	"  -h: show help\n"
	"  -r: raw mode, ignore tone start and end points\n"
	"  -l <file>:  show info for image <file>\n"
	"  -x <file> : extract samples s1 .. sn\n"
	"  -X <file> : as -x but overwrite files\n"
	"Sample numbers are in Roland notation, e.g. 11 for first sample.\n"
	"A range of sample numbers can be given as <first>-<last>, e.g. 14-16. Only\n"
	"original tones can be extracted.\n";
