// Little-endian numbers placed byte by byte, so that the bytes are the same
// on any host: the WAV header's fields and the samples behind it.
#pragma once

#include <cstdint>

inline void put_le16(std::uint8_t *out, std::uint16_t v)
{
	out[0] = static_cast<std::uint8_t>(v);
	out[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void put_le32(std::uint8_t *out, std::uint32_t v)
{
	put_le16(out, static_cast<std::uint16_t>(v));
	put_le16(out + 2, static_cast<std::uint16_t>(v >> 16));
}
