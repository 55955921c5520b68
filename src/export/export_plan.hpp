// The plan of an export: for a loaded disk and the switches, the original
// tones in order, each with the name its file gets, whether that file is
// written, and the warning the export gives of it.  The command line, the
// page and a library export all follow it, so that they write the same
// files under the same names and warn alike; each writes the bytes itself
// (render_tone_wav).
//
// Whether a name is taken is the shell's to say: the command line asks
// its folder, and an export into a fresh folder (the page's, a library's)
// asks only which names the files before it took.
#pragma once

#include "export/export_names.hpp"
#include "image/disk_geometry.hpp"
#include "image/disk_image.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A loaded disk: its raw image, the sectors that could not be read well,
// and its directory.
struct ExportDisk {
	std::span<const std::uint8_t> image;
	std::span<const DamagedSector> damage;
	const DiskDirectory &dir;
};

// What changes the plan.
struct ExportSwitches {
	bool raw_mode = false;      // -r: whole segments, not start to end point
	bool windows_names = false; // file names by the rules of Windows
	// A fresh folder that ignores case (as those of Windows always do):
	// names that differ only in the case of ASCII letters are one file's.
	bool case_blind = false;
};

// One original tone of an export.
struct TonePlan {
	int slot = 0;
	// The name its file gets; empty when both its names are taken, and
	// the tone is passed over without a word.
	std::string file_name;
	// Whether a file is written under file_name; when not, reason says
	// why: "image too short" of that file, or "none of its 36 sectors
	// could be read" of a tone of which the disk gave nothing.
	bool written = false;
	std::string reason;
	// Of the disk, for a written tone whose samples come from damaged
	// sectors: "tone 23 (PAD.wav): cylinder 59 head 1 sector 7: data CRC
	// error"; for a tone not written because none of the sectors of its
	// samples could be read: "tone 33 (ORGAN.wav): not written: none of
	// its 36 sectors could be read"; empty for none.  A tone not written
	// with no warning is told of by its file: "ORGAN.wav: image too
	// short".
	std::string warning;
};

// The plan of the tone in slot, or nothing for a slot that holds no
// original tone or lies outside the directory.  is_free is asked of its
// names when it is called, so that a shell which writes each file before
// it plans the next sees the files of the tones before.
std::optional<TonePlan> plan_tone(const ExportDisk &disk, int slot, const ExportSwitches &switches,
				  const NameFree &is_free);

// The plan of every original tone, 11 to 48, into a fresh folder: a name
// is taken only by a file written for a tone before it (on Windows also
// and in a folder that ignores case, also by one that differs only in
// the case of ASCII letters).
std::vector<TonePlan> plan_export(const ExportDisk &disk, const ExportSwitches &switches);
