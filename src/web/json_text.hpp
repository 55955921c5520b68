// A JSON object written field by field: how the page's worker is told
// what the core found, under keys the core names.
#pragma once

#include <string>
#include <string_view>

struct JsonObject {
	std::string text = "{";
};

// A string as a JSON text: quoted, with the quote, the backslash and the
// control bytes escaped.  Other bytes pass as they are: the page decodes
// the whole as UTF-8.
std::string json_text(std::string_view s);

// The bytes of s as a JSON array of numbers, for bytes that need not be
// UTF-8 (a file name by the POSIX rule).
std::string json_byte_array(std::string_view s);

void json_raw(JsonObject &object, std::string_view key, std::string_view json);
void json_text_field(JsonObject &object, std::string_view key, std::string_view value);
void json_number(JsonObject &object, std::string_view key, long long value);
void json_bool(JsonObject &object, std::string_view key, bool value);

// The object's text, closed.
std::string json_close(const JsonObject &object);
