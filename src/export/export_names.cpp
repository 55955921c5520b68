// The names of a whole export, as the files of earlier tones take them.
#include "export/export_names.hpp"

#include "export/export_plan.hpp"
#include "export/windows_name.hpp"

namespace {

constexpr std::string_view PATH_SEPARATORS = "/\\";
constexpr char DRIVE_MARK = ':';
constexpr std::string_view NO_FOLDER_NAME = "_";

bool is_ascii_letter(char c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

std::string choose_tone_file_name(const ToneFileNames &names, const NameFree &is_free)
{
	if (is_free(names.first))
		return names.first;
	if (is_free(names.second))
		return names.second;
	return std::string();
}

std::array<std::string, TONE_SLOTS> export_file_names(std::span<const std::uint8_t> image,
						      const DiskDirectory &dir, bool windows_names)
{
	return export_file_names(image, dir, windows_names, windows_names);
}

std::array<std::string, TONE_SLOTS> export_file_names(std::span<const std::uint8_t> image,
						      const DiskDirectory &dir, bool windows_names,
						      bool case_blind)
{
	std::array<std::string, TONE_SLOTS> chosen;
	ExportDisk disk{image, {}, dir};
	ExportSwitches switches{.windows_names = windows_names, .case_blind = case_blind};
	for (const TonePlan &plan : plan_export(disk, switches))
		chosen[plan.slot] = plan.file_name;
	return chosen;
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
