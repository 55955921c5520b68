#include "image/shown_name.hpp"

#include "image/utf8.hpp"

#include <algorithm>

namespace {

constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char DELETE = 0x7F;
constexpr char STAND_IN = '?';

// A character of that UTF-8 length at the start of text that a terminal
// would act on rather than show.
bool is_control(std::string_view text, std::size_t length)
{
	if (length == 1) {
		auto b = static_cast<unsigned char>(text[0]);
		return b < FIRST_PRINTABLE || b == DELETE;
	}
	return is_utf8_c1_control(text, length);
}

} // namespace

// Each byte that is not part of well-formed UTF-8 becomes a '?' of its
// own: on a terminal that reads Latin-1 a lone 0x9B would be CSI too.
std::string shown_name(std::string_view name, bool terminal)
{
	if (!terminal)
		return std::string(name);
	std::string shown;
	while (!name.empty()) {
		std::size_t length = utf8_sequence_length(name);
		if (length == 0 || is_control(name, length))
			shown += STAND_IN;
		else
			shown.append(name.substr(0, length));
		name.remove_prefix(length == 0 ? 1 : length);
	}
	return shown;
}

std::string shown_field(std::span<const std::uint8_t> field, bool terminal)
{
	auto end = std::find(field.begin(), field.end(), 0);
	std::string_view text(reinterpret_cast<const char *>(field.data()),
			      static_cast<std::size_t>(end - field.begin()));
	return shown_name(text, terminal);
}
