// The damage report of a disk: what the command line says of its damage,
// as a text file to lie beside the files of an export (the page's ZIP
// archives, a library's disk folders), so that the files of a damaged
// disk never go about without it.
#pragma once

#include "export/export_plan.hpp"

#include <string>
#include <string_view>

// The name of the report beside the files.
inline constexpr const char *DAMAGE_REPORT_NAME = "damage.txt";

// The lines that tonerip -l NAME and then tonerip -x NAME 11-48 (with the
// switches, into an empty folder) write to a standard error that is a
// file, of the disk read from the image file image_name: the warning of
// the disk's damaged sectors, then a line for each tone not written or
// written from damaged sectors, in the order of the tones.  Each line is
// "progname: NAME: reason" and ends with a line feed; names are bytes as
// they are.  Empty for a disk that gives no warning: it needs no report.
std::string damage_report(std::string_view progname, std::string_view image_name, const ExportDisk &disk,
			  const ExportSwitches &switches);
