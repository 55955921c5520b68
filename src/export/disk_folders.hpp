// The names of the disk folders of a library export: tonerip -a makes
// them under its folder and the web page's "Download all" in its ZIP, by
// this one rule, so that both give the same tree.
#pragma once

#include <set>
#include <string>
#include <vector>

// Each disk's folder has the name export_folder_name makes of its path (a
// KryoFlux set's that of its first file), given here in the catalogue's
// order.  Where an earlier disk has the name already, " (2)", " (3)"...
// is added until it is free.  Names are compared without regard to the
// case of ASCII letters, as folders on Windows and macOS have none, and
// catalogue.tsv is taken from the start.
std::vector<std::string> disk_folder_names(const std::vector<std::string> &names);

// The same one disk at a time: the names given so far.
struct DiskFolderNames {
	std::set<std::string> taken; // folded
};
DiskFolderNames first_disk_folder();
std::string next_disk_folder(DiskFolderNames &names, const std::string &name);
