/*
 * Gives each disk a folder name that no earlier disk has, by trying numbered suffixes against the
 * set of case-folded names already handed out.
 */
#include "export/disk_folders.hpp"

#include "export/catalogue.hpp"
#include "image/ascii_case.hpp"

namespace {

constexpr int FIRST_SUFFIX = 2;

} // namespace

DiskFolderNames first_disk_folder()
{
	return DiskFolderNames{{ascii_folded(CATALOGUE_FILE_NAME)}};
}

std::string next_disk_folder(DiskFolderNames &names, const std::string &name)
{
	std::string folder = name;
	for (int n = FIRST_SUFFIX; names.taken.count(ascii_folded(folder)) != 0; n++)
		folder = name + " (" + std::to_string(n) + ")";
	// The suffixed name is taken too: after "A" and "A", a disk named "A (2)" gets "A (2) (2)".
	names.taken.insert(ascii_folded(folder));
	return folder;
}

std::vector<std::string> disk_folder_names(const std::vector<std::string> &names)
{
	DiskFolderNames taken = first_disk_folder();
	std::vector<std::string> folders;
	folders.reserve(names.size());
	for (const std::string &name : names)
		folders.push_back(next_disk_folder(taken, name));
	return folders;
}
