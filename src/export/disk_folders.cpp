#include "export/disk_folders.hpp"

#include "export/catalogue.hpp"

#include <set>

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

std::vector<std::string> disk_folder_names(const std::vector<std::string> &base_names)
{
	std::set<std::string> used{folded(CATALOGUE_FILE_NAME)};
	std::vector<std::string> names;
	names.reserve(base_names.size());
	for (const std::string &given : base_names) {
		std::string base = given.empty() ? EMPTY_NAME_FOLDER : given;
		std::string name = base;
		for (int n = FIRST_SUFFIX; used.count(folded(name)) != 0; n++)
			name = base + " (" + std::to_string(n) + ")";
		used.insert(folded(name));
		names.push_back(name);
	}
	return names;
}
