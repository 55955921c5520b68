// The JSON in which the core describes a disk to the page: texts that
// JSON.parse reads back as they were, file name bytes as numbers.
#include "web/json_text.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(PageJson, TextsAreQuotedWithTheirSpecialBytesEscaped)
{
	struct Case {
		std::string text;
		std::string json;
	};
	const Case cases[] = {
		{"", R"("")"},
		{"SINE A4 ", R"("SINE A4 ")"},
		{R"(say "hi")", R"("say \"hi\"")"},
		{R"(C:\tones)", R"("C:\\tones")"},
		{"line\nnext\ttab\x01\x1f", R"("line\u000anext\u0009tab\u0001\u001f")"},
		// Bytes past ASCII pass as they are: the page decodes the whole
		// as UTF-8.
		{"caf\xc3\xa9 \x7f", "\"caf\xc3\xa9 \x7f\""},
	};
	for (const Case &c : cases)
		EXPECT_EQ(json_text(c.text), c.json) << c.text;
}

TEST(PageJson, AnObjectHoldsItsFieldsInOrder)
{
	JsonObject empty;
	EXPECT_EQ(json_close(empty), "{}");

	JsonObject o;
	json_number(o, "slot", -1);
	json_text_field(o, "name", "A\"");
	json_bool(o, "listed", true);
	json_bool(o, "decoded", false);
	json_raw(o, "bytes", json_byte_array(std::string("a\xff\0", 3)));
	json_raw(o, "none", json_byte_array(""));
	EXPECT_EQ(json_close(o),
		  R"({"slot":-1,"name":"A\"","listed":true,"decoded":false,"bytes":[97,255,0],"none":[]})");
}
