// The table of well-formed UTF-8 byte sequences (Unicode, chapter 3,
// table 3-7).  Only the second byte's range depends on the lead byte;
// every later byte is a plain continuation byte.
#include "image/utf8.hpp"

namespace {

constexpr unsigned char LAST_ASCII = 0x7F;
constexpr unsigned char CONTINUATION_FIRST = 0x80;
constexpr unsigned char CONTINUATION_LAST = 0xBF;
// U+0080 to U+009F are C2 80 to C2 9F.
constexpr unsigned char C1_LEAD = 0xC2;
constexpr unsigned char C1_LAST_SECOND = 0x9F;

struct LeadRange {
	unsigned char first, last; // lead bytes
	std::size_t length;        // of the whole sequence
	unsigned char second_first, second_last;
};

constexpr LeadRange LEADS[] = {
	{0xC2, 0xDF, 2, 0x80, 0xBF}, // C0 and C1 would be overlong forms of ASCII
	{0xE0, 0xE0, 3, 0xA0, 0xBF}, // no overlong forms
	{0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, // no surrogates, U+D800 to U+DFFF
	{0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF}, // no overlong forms
	{0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F}, // nothing past U+10FFFF
};

unsigned char byte_at(std::string_view text, std::size_t i)
{
	return static_cast<unsigned char>(text[i]);
}

bool in_range(unsigned char b, unsigned char first, unsigned char last)
{
	return b >= first && b <= last;
}

} // namespace

std::size_t utf8_sequence_length(std::string_view text)
{
	if (text.empty())
		return 0;
	unsigned char lead = byte_at(text, 0);
	if (lead <= LAST_ASCII)
		return 1;
	for (const LeadRange &r : LEADS) {
		if (!in_range(lead, r.first, r.last))
			continue;
		if (text.size() < r.length || !in_range(byte_at(text, 1), r.second_first, r.second_last))
			return 0;
		for (std::size_t i = 2; i < r.length; i++)
			if (!in_range(byte_at(text, i), CONTINUATION_FIRST, CONTINUATION_LAST))
				return 0;
		return r.length;
	}
	return 0;
}

bool is_utf8_c1_control(std::string_view text, std::size_t length)
{
	return length == 2 && byte_at(text, 0) == C1_LEAD && byte_at(text, 1) <= C1_LAST_SECOND;
}

bool is_utf8_beyond_ascii(std::string_view text)
{
	bool beyond = false;
	while (!text.empty()) {
		std::size_t length = utf8_sequence_length(text);
		if (length == 0)
			return false;
		beyond = beyond || length > 1;
		text.remove_prefix(length);
	}
	return beyond;
}
