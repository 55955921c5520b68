// The slots an operand selects.
#include "export/operands.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

int read_operand_number(std::string_view text)
{
	// One past INT_MAX is the magnitude of INT_MIN, so the lowest int can still be read.
	constexpr std::int64_t LIMIT = static_cast<std::int64_t>(INT_MAX) + 1;
	std::size_t i = 0;
	bool negative = false;
	std::int64_t value = 0;

	while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
		i++;
	if (i < text.size() && (text[i] == '+' || text[i] == '-'))
		negative = text[i++] == '-';
	// Held to LIMIT after every digit, value * 10 cannot overflow 64 bits however many digits
	// follow.
	for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
		value = std::min(value * 10 + (text[i] - '0'), LIMIT);
	if (negative)
		return static_cast<int>(-value);
	// A positive value may still stand at LIMIT, one too many for an int.
	return static_cast<int>(std::min<std::int64_t>(value, INT_MAX));
}

SlotRange operand_slots(std::string_view operand)
{
	// A leading hyphen also splits: "-5" is an empty first number, read as 0, and then 5.
	std::size_t hyphen = operand.find('-');

	if (hyphen == std::string_view::npos) {
		int slot = tone_number_to_slot(read_operand_number(operand));
		return SlotRange{slot, slot};
	}
	// Reading stops at the first non-digit, so a further hyphen and all
	// behind it are ignored.
	return SlotRange{tone_number_to_slot(read_operand_number(operand.substr(0, hyphen))),
			 tone_number_to_slot(read_operand_number(operand.substr(hyphen + 1)))};
}
