// A deliberately plain second statement of what tonerip must do with a
// raw image: the listing, the file names, the progress and failure lines,
// the exit status and every byte of every file.  It shares no code with
// the program's readers, its naming or its sample conversion, so a fault
// in them shows as a difference here.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

struct ExpectedRun {
	std::string out;
	std::string err;
	int status = 0;
	// The files of the folder afterwards, names to bytes.  Files that
	// were there before the run and that it did not touch are included.
	std::map<std::string, std::string> files;
};

// What `tonerip -l <path>` prints for an image that opens.
ExpectedRun expected_listing(std::span<const std::uint8_t> image);

// Slots 0 to 31, the selection of the operand 11-48.
std::vector<int> every_slot();

// A 512-byte sector of the image that a container could not read well,
// and what the program says of it ("cylinder 8 head 0 sector 1: data CRC
// error").
struct DamagedBytes {
	std::size_t at;
	std::string text;
	bool bytes_kept; // read with an error: its bytes are those read
};

// Whether a decoded container is refused for its damage (given in the
// order of the image), and then the one line that says why; empty when it
// is not.  flux: an SCP file, whose line counts the sectors read.
std::string expected_refusal(const std::vector<DamagedBytes> &damage, bool flux);

// An export run and the folder it runs in.
struct ExportSetting {
	bool raw = false;
	bool overwrite = false;
	bool smpl = false;                         // -s
	std::vector<int> slots = every_slot();     // as the operands select them
	std::map<std::string, std::string> before; // the files there at the start
	std::set<std::string> directories;         // empty folders there
	long size_limit = -1;                      // for each file, in bytes; -1: none
	std::string progname = "tonerip";          // leads the failure lines
	std::vector<DamagedBytes> damage;          // in the order of the image
	std::string image_name;                    // as the warnings name it
};

// What `tonerip [-r] [-s] -x|-X <path> <operands>` does.
ExpectedRun expected_export(std::span<const std::uint8_t> image, const ExportSetting &run);

// An original tone's file in one mode: its two names, and its bytes or
// the reason (as the failure line gives it) that its samples are missing.
struct ExpectedTone {
	int slot;
	std::string first_name;
	std::string second_name;
	std::string missing;
	std::string wav;
};

// The files of every original tone, in slot order, with or without -r and
// -s.
std::vector<ExpectedTone> expected_tones(std::span<const std::uint8_t> image, bool raw, bool smpl);

// About how many bytes of samples expected_tones renders for the image in
// the three modes of the core target (normal, -r, -s), so that a target
// can keep its work bounded.
std::size_t expected_render_bytes(std::span<const std::uint8_t> image);
