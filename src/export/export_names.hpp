// The names of a tone's file, and which one each tone of an export gets:
// the first of its two names when it is free, else the second, else none.
// The command line asks its folder what is free; an export into a fresh
// folder asks the export plan (export_plan.hpp), which knows the names
// the files before it took.
#pragma once

#include "image/disk_image.hpp"

#include <functional>
#include <string>
#include <string_view>

// The two names a tone's file may take: "<base>.wav", and when that is
// taken, "<group><position><base>.wav".
struct ToneFileNames {
	std::string first;
	std::string second;
};

// A tone name made fit for a file name in the current directory; with
// windows_names also for the rules of Windows.
std::string tone_file_base_name(const ToneRecord &tone, bool windows_names);

// The two candidate names of the tone in the slot.
ToneFileNames tone_file_names(const ToneRecord &tone, int slot, bool windows_names);

// Whether nothing holds the name yet.
using NameFree = std::function<bool(const std::string &name)>;

// The first of names that is free by the test, or empty when neither is.
std::string choose_tone_file_name(const ToneFileNames &names, const NameFree &is_free);

// The name of the folder an export of many disks puts a disk's files in,
// made from the path the disk was given under (which may come from an
// archive, and hold anything): its last component, after either slash,
// with no drive before it, so that the folder is always one inside the
// export's own; "_" where that is empty, "." or "..".  With windows_names
// it keeps to the rules of Windows as well.
std::string export_folder_name(std::string_view path, bool windows_names);
