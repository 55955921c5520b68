// Which files make a KryoFlux stream set.
//
// KryoFlux's tools write a disk as one stream file per track side, named
// NAMEcc.h.raw: the name the user chose, the cylinder in two digits (00 to
// 83, for drives that step past the usual 80) and the head (0 or 1).  So a
// set is named by any one of its files, and the others lie beside it in
// the same folder, named the same way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr int KRYOFLUX_SET_CYLINDERS = 84;
inline constexpr int KRYOFLUX_SET_HEADS = 2;
inline constexpr int KRYOFLUX_SET_FILES = KRYOFLUX_SET_CYLINDERS * KRYOFLUX_SET_HEADS;

// The paths of every file of the set that path names, that of cylinder c,
// head h at 2c + h; or none when path is not named like a file of a set.
// Only the file name's end is rewritten: the folder is the one path names.
std::vector<std::string> kryoflux_set_paths(std::string_view path);
