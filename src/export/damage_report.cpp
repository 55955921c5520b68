// The damage report: the warning lines of a disk, in the order the
// command line gives them.
#include "export/damage_report.hpp"

#include "image/diagnostic_line.hpp"
#include "image/disk_damage.hpp"

namespace {

std::string line(std::string_view progname, std::string_view name, std::string_view reason)
{
	return diagnostic_line(progname, name, reason) + '\n';
}

} // namespace

std::string damage_report(std::string_view progname, std::string_view image_name, const ExportDisk &disk,
			  const ExportSwitches &switches)
{
	std::string report;
	// The disk first, as it is read before its tones are.
	if (!disk.damage.empty())
		report += line(progname, image_name, disk_damage_warning(disk.damage));
	for (const TonePlan &plan : plan_export(disk, switches)) {
		// The command line tells of a file it could not write by the
		// file's name, of the disk's damage by the image's.
		if (!plan.warning.empty())
			report += line(progname, image_name, plan.warning);
		else if (!plan.written && !plan.file_name.empty())
			report += line(progname, plan.file_name, plan.reason);
	}
	return report;
}
