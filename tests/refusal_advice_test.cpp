// What the page advises for a refused file: a file written with its sides
// swapped is told by the ID its tracks carry, and nothing else is.
#include "image/refusal_advice.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RefusalAdvice, SwappedSidesByTheOtherSidesID)
{
	struct Case {
		const char *reason;
		const char *holds; // "head 0 holds the sectors of head 1", or "" for no advice
	} cases[] = {
		{"cylinder 0 head 0: sector 1 has the ID of cylinder 0 head 1",
		 "head 0 holds the sectors of head 1"},
		{"cylinder 0 head 1: sector 9 has the ID of cylinder 0 head 0 (0 of the 1,440 sectors read)",
		 "head 1 holds the sectors of head 0"},
		{"cylinder 79 head 0: sector 4 has the ID of cylinder 79 head 1",
		 "head 0 holds the sectors of head 1"},
		// Another cylinder's sectors: a drive that stepped wrong, not swapped sides.
		{"cylinder 0 head 0: sector 1 has the ID of cylinder 1 head 0", ""},
		{"cylinder 0 head 0: sector 1 has the ID of cylinder 1 head 1", ""},
		{"cylinder 0 head 0: sector 1 has the ID of cylinder 0 head 10", ""},
		{"cylinder 0 head 0 sector 1: missing", ""},
		{"cylinder 0 head 0: track missing", ""},
		{"", ""},
	};
	for (const Case &c : cases) {
		std::string advice = swapped_sides_advice(c.reason);
		if (*c.holds == '\0')
			EXPECT_EQ(advice, "") << c.reason;
		else
			EXPECT_NE(advice.find(c.holds), std::string::npos) << c.reason << ": " << advice;
	}
}

} // namespace
