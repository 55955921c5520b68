// Little-endian numbers read and placed byte by byte, so that the bytes are
// the same on any host: the container headers that are read, the WAV
// header's fields and the samples that are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The numbers at byte at of bytes, which must hold them.
inline std::uint16_t read_le16(std::span<const std::uint8_t> bytes, std::size_t at)
{
	return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline std::uint32_t read_le32(std::span<const std::uint8_t> bytes, std::size_t at)
{
	return read_le16(bytes, at) | static_cast<std::uint32_t>(read_le16(bytes, at + 2)) << 16;
}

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
