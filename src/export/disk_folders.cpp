#include "export/disk_folders.hpp"

#include "export/catalogue.hpp"

namespace {

constexpr int FIRST_SUFFIX = 2;

std::string folded(std::string name)
{
	for (char &c : name)
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	return name;
}

} // namespace

DiskFolderNames first_disk_folder()
{
	return DiskFolderNames{{folded(CATALOGUE_FILE_NAME)}};
}

std::string next_disk_folder(DiskFolderNames &names, const std::string &name)
{
	std::string folder = name;
	for (int n = FIRST_SUFFIX; names.taken.count(folded(folder)) != 0; n++)
		folder = name + " (" + std::to_string(n) + ")";
	names.taken.insert(folded(folder));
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
