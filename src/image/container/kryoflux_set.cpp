/*
 * Recognises a path by its fixed-length ending and rebuilds that ending for each cylinder and
 * head, without looking at the disk.
 */
#include "image/container/kryoflux_set.hpp"

namespace {

// "cc.h.raw" at the end of a path.
constexpr std::string_view EXTENSION = ".raw";
constexpr std::size_t CYLINDER_DIGITS = 2;
constexpr std::size_t TAIL_BYTES = CYLINDER_DIGITS + 2 + EXTENSION.size();

bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

} // namespace

std::vector<std::string> kryoflux_set_paths(std::string_view path)
{
	// A shorter path would make the subtraction below wrap round and substr throw.
	if (path.size() < TAIL_BYTES)
		return {};
	std::string_view tail = path.substr(path.size() - TAIL_BYTES);
	if (!is_digit(tail[0]) || !is_digit(tail[1]) || tail[2] != '.' ||
	    (tail[3] != '0' && tail[3] != '1') || tail.substr(4) != EXTENSION)
		return {};
	// Two digits reach 99, so "84.0.raw" fits the pattern but is refused here.
	if ((tail[0] - '0') * 10 + (tail[1] - '0') >= KRYOFLUX_SET_CYLINDERS)
		return {};
	std::string stem(path.substr(0, path.size() - TAIL_BYTES));
	std::vector<std::string> paths;
	paths.reserve(KRYOFLUX_SET_FILES);
	// Heads vary fastest: "05.1.raw" lands at 2 * 5 + 1 = 11.
	for (int c = 0; c < KRYOFLUX_SET_CYLINDERS; c++)
		for (int h = 0; h < KRYOFLUX_SET_HEADS; h++)
			paths.push_back(stem + static_cast<char>('0' + c / 10) +
					static_cast<char>('0' + c % 10) + '.' + static_cast<char>('0' + h) +
					std::string(EXTENSION));
	return paths;
}
