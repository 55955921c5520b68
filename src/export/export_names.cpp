// The names of a whole export, as the files of earlier tones take them.
#include "export/export_names.hpp"

#include "export/export_plan.hpp"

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
	std::array<std::string, TONE_SLOTS> chosen;
	ExportDisk disk{image, {}, dir};
	for (const TonePlan &plan : plan_export(disk, ExportSwitches{.windows_names = windows_names}))
		chosen[plan.slot] = plan.file_name;
	return chosen;
}
