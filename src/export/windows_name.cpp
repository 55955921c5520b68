// Windows reads some names as devices, whatever the directory and whatever
// follows a dot: "NUL.wav" is the null device and "CON.wav" the console.
// A colon names an alternate data stream ("A:B.wav" is a stream of "A"),
// and the other forbidden characters and the control bytes make the file
// impossible to create.
#include "export/windows_name.hpp"

#include <array>
#include <string_view>

namespace {

constexpr std::string_view FORBIDDEN = "<>:\"|?*";
constexpr char LAST_CONTROL_BYTE = 0x1F;
constexpr char REPLACEMENT = '_';

constexpr std::array<std::string_view, 6> DEVICE_NAMES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
// COM and LPT take one digit, 0 to 9.
constexpr std::array<std::string_view, 2> NUMBERED_DEVICES = {"COM", "LPT"};

char upper(char c)
{
	return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_letters(std::string_view a, std::string_view b)
{
	if (a.size() != b.size())
		return false;
	for (std::size_t i = 0; i < a.size(); i++)
		if (upper(a[i]) != upper(b[i]))
			return false;
	return true;
}

bool is_device_name(std::string_view stem)
{
	for (std::string_view d : DEVICE_NAMES)
		if (same_letters(stem, d))
			return true;
	for (std::string_view d : NUMBERED_DEVICES)
		if (stem.size() == d.size() + 1 && same_letters(stem.substr(0, d.size()), d) &&
		    stem.back() >= '0' && stem.back() <= '9')
			return true;
	return false;
}

} // namespace

std::string windows_safe_base_name(std::string base)
{
	for (char &c : base)
		if ((c >= 1 && c <= LAST_CONTROL_BYTE) || FORBIDDEN.find(c) != std::string_view::npos)
			c = REPLACEMENT;
	std::string_view stem(base);
	stem = stem.substr(0, stem.find('.'));
	if (is_device_name(stem))
		base.insert(base.begin(), REPLACEMENT);
	return base;
}
