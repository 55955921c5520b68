// The names of the disk folders of a library export: tonerip -a makes
// them under its folder and the web page's "Download all" in its ZIP, by
// this one rule, so that both give the same tree.
#pragma once

#include <string>
#include <vector>

// Each disk's folder is named after the last component of its path (a
// KryoFlux set after its first file): base_names in the catalogue's order.
// Where an earlier disk has the name already, " (2)", " (3)"... is added
// until it is free.  Names are compared without regard to the case of
// ASCII letters, as folders on Windows and macOS have none, and
// catalogue.tsv is taken from the start; an empty name becomes "disk".
std::vector<std::string> disk_folder_names(const std::vector<std::string> &base_names);
