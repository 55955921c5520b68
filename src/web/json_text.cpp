/*
 * Builds JSON by appending to strings: the typed field writers turn their value into JSON text and
 * pass it to json_raw, and json_close returns a closed copy, leaving the object itself open.
 */
#include "web/json_text.hpp"

namespace {

constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr std::string_view HEX_DIGITS = "0123456789abcdef";

} // namespace

std::string json_text(std::string_view s)
{
	std::string out = "\"";
	for (char c : s) {
		// Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
		// byte.
		auto byte = static_cast<unsigned char>(c);
		if (c == '"' || c == '\\') {
			out += '\\';
			out += c;
		} else if (byte < FIRST_PRINTABLE) {
			out += "\\u00";
			out += HEX_DIGITS[byte >> 4];
			out += HEX_DIGITS[byte & 0xF];
		} else {
			out += c;
		}
	}
	return out + '"';
}

std::string json_byte_array(std::string_view s)
{
	std::string out = "[";
	for (char c : s) {
		// A size of 1 is the bracket alone, so no comma leads.
		if (out.size() > 1)
			out += ',';
		out += std::to_string(static_cast<unsigned char>(c));
	}
	return out + ']';
}

// The value goes in unescaped, so it must already be valid JSON; a repeated key is written twice.
void json_raw(JsonObject &object, std::string_view key, std::string_view json)
{
	if (object.text.size() > 1)
		object.text += ',';
	object.text += json_text(key);
	object.text += ':';
	object.text += json;
}

void json_text_field(JsonObject &object, std::string_view key, std::string_view value)
{
	json_raw(object, key, json_text(value));
}

void json_number(JsonObject &object, std::string_view key, long long value)
{
	json_raw(object, key, std::to_string(value));
}

void json_bool(JsonObject &object, std::string_view key, bool value)
{
	json_raw(object, key, value ? "true" : "false");
}

std::string json_close(const JsonObject &object)
{
	return object.text + '}';
}
