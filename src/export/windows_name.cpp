// Windows reads some names as devices, whatever the directory and whatever
// follows a dot: "NUL.wav" is the null device and "CON.wav" the console.
// A colon names an alternate data stream ("A:B.wav" is a stream of "A"),
// and the other forbidden characters and the control bytes make the file
// impossible to create.  A Windows name is UTF-16, made from our UTF-8
// bytes: a byte that is no part of well-formed UTF-8 would become U+FFFD
// there while the progress line shows the byte itself.
#include "export/windows_name.hpp"

#include "image/ascii_case.hpp"

#include "image/utf8.hpp"

#include <array>
#include <string_view>

namespace {

constexpr std::string_view FORBIDDEN = "<>:\"|?*";
constexpr char LAST_CONTROL_BYTE = 0x1F;
constexpr char REPLACEMENT = '_';

constexpr std::array<std::string_view, 6> DEVICE_NAMES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
// COM and LPT take one digit, 0 to 9, or a superscript one, two or
// three (in UTF-8), which Windows reads as those digits.
constexpr std::array<std::string_view, 2> NUMBERED_DEVICES = {"COM", "LPT"};
constexpr std::array<std::string_view, 3> SUPERSCRIPT_DIGITS = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};

bool is_device_digit(std::string_view digit)
{
	if (digit.size() == 1)
		return digit[0] >= '0' && digit[0] <= '9';
	for (std::string_view d : SUPERSCRIPT_DIGITS)
		if (digit == d)
			return true;
	return false;
}

bool is_device_name(std::string_view stem)
{
	for (std::string_view d : DEVICE_NAMES)
		if (same_but_ascii_case(stem, d))
			return true;
	for (std::string_view d : NUMBERED_DEVICES)
		if (stem.size() > d.size() && same_but_ascii_case(stem.substr(0, d.size()), d) &&
		    is_device_digit(stem.substr(d.size())))
			return true;
	return false;
}

bool is_forbidden(char c)
{
	return (c >= 1 && c <= LAST_CONTROL_BYTE) || FORBIDDEN.find(c) != std::string_view::npos;
}

} // namespace

std::string windows_safe_base_name(std::string base)
{
	for (std::size_t i = 0; i < base.size();) {
		std::size_t length = utf8_sequence_length(std::string_view(base).substr(i));
		if (length == 0 || (length == 1 && is_forbidden(base[i])))
			base[i] = REPLACEMENT;
		i += length == 0 ? 1 : length;
	}
	std::string_view stem(base);
	stem = stem.substr(0, stem.find('.'));
	if (is_device_name(stem))
		base.insert(base.begin(), REPLACEMENT);
	return base;
}
