// The order of a library: tonerip -c and -a walk each folder's entries in
// byte order of their names, a folder's entries where the folder stands,
// and the page puts the files it is given in the same order, so that both
// write the same catalogue and name the same disk folders.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Whether path a is met before path b in the walk of a folder that holds
// both: name by name (the parts between slashes), each by its bytes, so
// that the entries of a folder "b" come before a name "b-c" that sorts
// after "b", though '-' is below '/'.  A name's bytes are compared as
// they are: capitals before small letters, UTF-8 by its code points.
bool walks_before(std::string_view a, std::string_view b);

// A disk of a library met at one path or more (the files of the same raw
// image), in walk order: its index among the disks given, and the indexes
// of its paths, the one it stands at first.
struct WalkedDisk {
	std::size_t disk = 0;
	std::vector<std::size_t> paths;
};

// The disks, each given by its paths, in the order the walk meets them:
// each by the first of its paths, its other paths after that one in walk
// order, as a library run finds a disk and then its copies.
std::vector<WalkedDisk> walk_order(const std::vector<std::vector<std::string>> &disks);
