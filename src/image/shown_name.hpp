// Disk and tone names as they may be shown to the user.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Names come from the disk and are outside input.  On a terminal every
// character that is not printable is shown as '?', as ls shows them: the
// control bytes 0x01 to 0x1F and 0x7F, the C1 controls U+0080 to U+009F,
// and each byte that is not part of well-formed UTF-8.  So a damaged or
// hostile name cannot send escape sequences or split a line.  To a pipe
// or a file the bytes go unchanged: scripts and stored listings see the
// names as they are on the disk.
std::string shown_name(std::string_view name, bool terminal);

// The same for a fixed-size name field of the disk, which ends at its
// first zero byte or at its end.
std::string shown_field(std::span<const std::uint8_t> field, bool terminal);
