// Which file name each tone of an export gets: the first of its two
// names when it is free, else the second, else none.  The command line
// asks its folder what is free; the web page, which has no folder, asks
// for the names an export of every tone gives in an empty one.
#pragma once

#include "export/tone_export.hpp"
#include "image/disk_image.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

// Whether nothing holds the name yet.
using NameFree = std::function<bool(const std::string &name)>;

// The first of names that is free by the test, or empty when neither is.
std::string choose_tone_file_name(const ToneFileNames &names, const NameFree &is_free);

// The file names of an export of every tone, first to last, into an
// empty folder: for each slot the name its file gets, or empty for a
// slot that holds no original tone or whose two names are both taken.
// A tone whose segments the image lacks gets its name, but writes no
// file under it, so the name stays free for a later tone.  With
// windows_names, the names follow the rules of Windows, where a folder
// holds no two names that differ only in the case of ASCII letters.
std::array<std::string, TONE_SLOTS> export_file_names(std::span<const std::uint8_t> image,
						      const DiskDirectory &dir, bool windows_names);

// The same in an empty folder that ignores the case of ASCII letters
// (case_blind), as the default file systems of Windows and macOS do,
// whether or not the names keep to the rules of Windows besides.
std::array<std::string, TONE_SLOTS> export_file_names(std::span<const std::uint8_t> image,
						      const DiskDirectory &dir, bool windows_names,
						      bool case_blind);

// The name of the folder an export of many disks puts a disk's files in,
// made from the path the disk was given under (which may come from an
// archive, and hold anything): its last component, after either slash,
// with no drive before it, so that the folder is always one inside the
// export's own; "_" where that is empty, "." or "..".  With windows_names
// it keeps to the rules of Windows as well.
std::string export_folder_name(std::string_view path, bool windows_names);
