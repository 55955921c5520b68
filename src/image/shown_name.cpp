#include "image/shown_name.hpp"

#include "platform/platform.hpp"

#include <algorithm>
#include <cstdio>

namespace {

constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char DELETE = 0x7F;
constexpr char STAND_IN = '?';

bool is_control(char c)
{
	auto b = static_cast<unsigned char>(c);
	return b < FIRST_PRINTABLE || b == DELETE;
}

} // namespace

std::string shown_name(std::string_view name, bool terminal)
{
	std::string shown(name);
	if (terminal)
		std::replace_if(shown.begin(), shown.end(), is_control, STAND_IN);
	return shown;
}

std::string shown_field(std::span<const std::uint8_t> field, bool terminal)
{
	auto end = std::find(field.begin(), field.end(), 0);
	std::string_view text(reinterpret_cast<const char *>(field.data()),
			      static_cast<std::size_t>(end - field.begin()));
	return shown_name(text, terminal);
}

void print_diagnostic(const char *progname, std::string_view name, std::string_view reason)
{
	std::fflush(stdout);
	std::string shown = shown_name(name, is_terminal(stderr));
	std::fprintf(stderr, "%s: %s: %.*s\n", progname, shown.c_str(), static_cast<int>(reason.size()),
		     reason.data());
}
