#include "image/refusal_advice.hpp"

#include "image/disk_geometry.hpp"

#include <cctype>
#include <cstddef>

namespace {

constexpr std::string_view SECTOR_WORD = ": sector ";
constexpr std::string_view HAS_ID_OF = " has the ID of ";

// Past the digits at the front of text.
std::string_view skip_digits(std::string_view text)
{
	std::size_t n = 0;
	while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n])))
		n++;
	return n == 0 ? std::string_view() : text.substr(n);
}

// Whether reason says that the track of cylinder c, head h carries a
// sector with the ID of head 1 - h of the same cylinder: "cylinder 0 head
// 0: sector 1 has the ID of cylinder 0 head 1", perhaps followed by more.
bool names_other_side(std::string_view reason, int c, int h)
{
	std::string track = place(c, h) + std::string(SECTOR_WORD);
	if (!reason.starts_with(track))
		return false;
	std::string_view rest = skip_digits(reason.substr(track.size()));
	std::string other = std::string(HAS_ID_OF) + place(c, 1 - h);
	if (!rest.starts_with(other))
		return false;
	rest.remove_prefix(other.size());
	// "cylinder 0 head 1" is no prefix of "cylinder 0 head 10" here: heads
	// are 0 and 1, but a number must end all the same.
	return rest.empty() || !std::isdigit(static_cast<unsigned char>(rest.front()));
}

} // namespace

std::string swapped_sides_advice(std::string_view reason)
{
	for (int c = 0; c < DISK_CYLINDERS; c++)
		for (int h = 0; h < DISK_HEADS; h++)
			if (names_other_side(reason, c, h))
				return "the sides of the disk are swapped in this file: head " +
				       std::to_string(h) + " holds the sectors of head " +
				       std::to_string(1 - h) +
				       ". Convert the disk or its flux again without swapping the heads "
				       "(with Greaseweazle, without hswap in --out-tracks or --tracks)";
	return {};
}

std::string lone_stream_file_advice(std::string_view file_name, std::string_view set_name)
{
	return std::string(file_name) + " is one file of the KryoFlux stream set " + std::string(set_name) +
	       ", one file per track side: give all the files of the set at once, or the folder that holds "
	       "them";
}
