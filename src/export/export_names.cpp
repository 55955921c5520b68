// The names of a tone's file, and of the folder of a disk in an export of
// many.
#include "export/export_names.hpp"

#include "export/windows_name.hpp"

#include <algorithm>

namespace {

constexpr std::string_view PATH_SEPARATORS = "/\\";
constexpr char DRIVE_MARK = ':';
constexpr std::string_view NO_FOLDER_NAME = "_";

bool is_ascii_letter(char c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

std::string tone_file_base_name(const ToneRecord &t, bool windows_names)
{
	auto nul = std::find(t.name.begin(), t.name.end(), 0);
	std::string base(t.name.begin(), nul);

	// Trailing blanks are fill, but only in a full-length name; the first
	// character always stays, so eight blanks leave one.
	if (nul == t.name.end())
		while (base.size() > 1 && base.back() == ' ')
			base.pop_back();
	// Blanks are awkward in file names, and a path separator would put the
	// file outside the current directory.
	for (char &c : base)
		if (c == ' ' || c == '/' || c == '\\')
			c = '_';
	if (windows_names)
		return windows_safe_base_name(base);
	return base;
}

ToneFileNames tone_file_names(const ToneRecord &t, int slot, bool windows_names)
{
	std::string first = tone_file_base_name(t, windows_names) + ".wav";
	std::string second = tone_number_text(slot) + first;
	return ToneFileNames{first, second};
}

std::string choose_tone_file_name(const ToneFileNames &names, const NameFree &is_free)
{
	if (is_free(names.first))
		return names.first;
	if (is_free(names.second))
		return names.second;
	return std::string();
}

std::string export_folder_name(std::string_view path, bool windows_names)
{
	std::size_t cut = path.find_last_of(PATH_SEPARATORS);
	std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
	// "C:disk.img" names a file of drive C's current folder on Windows.
	if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == DRIVE_MARK)
		name.remove_prefix(2);
	if (name.empty() || name == "." || name == "..")
		name = NO_FOLDER_NAME;
	std::string folder(name);
	return windows_names ? windows_safe_base_name(folder) : folder;
}
