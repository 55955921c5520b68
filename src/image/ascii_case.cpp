/*
 * Both functions lower one byte at a time through ascii_lower, with no locale involved.
 */
#include "image/ascii_case.hpp"

namespace {

char ascii_lower(char c)
{
	return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string ascii_folded(std::string_view name)
{
	std::string folded(name);
	for (char &c : folded)
		c = ascii_lower(c);
	return folded;
}

bool same_but_ascii_case(std::string_view a, std::string_view b)
{
	// Lengths must match first, since the loop indexes b by a's size.
	if (a.size() != b.size())
		return false;
	for (std::size_t i = 0; i < a.size(); i++)
		if (ascii_lower(a[i]) != ascii_lower(b[i]))
			return false;
	return true;
}
