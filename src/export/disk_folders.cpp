#include "export/disk_folders.hpp"

#include "export/catalogue.hpp"

namespace {

constexpr const char *EMPTY_NAME_FOLDER = "disk";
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

std::string next_disk_folder(DiskFolderNames &names, const std::string &base_name)
{
	std::string base = base_name.empty() ? EMPTY_NAME_FOLDER : base_name;
	std::string name = base;
	for (int n = FIRST_SUFFIX; names.taken.count(folded(name)) != 0; n++)
		name = base + " (" + std::to_string(n) + ")";
	names.taken.insert(folded(name));
	return name;
}

std::vector<std::string> disk_folder_names(const std::vector<std::string> &base_names)
{
	DiskFolderNames names = first_disk_folder();
	std::vector<std::string> folders;
	folders.reserve(base_names.size());
	for (const std::string &base : base_names)
		folders.push_back(next_disk_folder(names, base));
	return folders;
}
