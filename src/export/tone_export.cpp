// The tones an operand selects and the names of their files.
#include "export/tone_export.hpp"

#include "export/windows_name.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

int tone_sample_rate(const ToneRecord &t)
{
	return t.rate_flag != 0 ? RATE_15K : RATE_30K;
}

std::string tone_file_base_name(const ToneRecord &t, bool windows_names)
{
	auto nul = std::find(t.name.begin(), t.name.end(), 0);
	std::string base(t.name.begin(), nul);

	// Trailing blanks are fill, but only in a full-length name; the first
	// character always stays, so eight blanks leave one.
	if (nul == t.name.end())
		while (base.size() > 1 && base.back() == ' ')
			base.pop_back();
	// Blanks are awkward in file names, and a path separator would put the
	// file outside the current directory.
	for (char &c : base)
		if (c == ' ' || c == '/' || c == '\\')
			c = '_';
	if (windows_names)
		return windows_safe_base_name(base);
	return base;
}

ToneFileNames tone_file_names(const ToneRecord &t, int slot, bool windows_names)
{
	std::string first = tone_file_base_name(t, windows_names) + ".wav";
	std::string second = tone_number_text(slot) + first;
	return ToneFileNames{first, second};
}

int read_operand_number(std::string_view text)
{
	constexpr std::int64_t LIMIT = static_cast<std::int64_t>(INT_MAX) + 1;
	std::size_t i = 0;
	bool negative = false;
	std::int64_t value = 0;

	while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
		i++;
	if (i < text.size() && (text[i] == '+' || text[i] == '-'))
		negative = text[i++] == '-';
	for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
		value = std::min(value * 10 + (text[i] - '0'), LIMIT);
	if (negative)
		return static_cast<int>(-value);
	return static_cast<int>(std::min<std::int64_t>(value, INT_MAX));
}

SlotRange operand_slots(std::string_view operand)
{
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
