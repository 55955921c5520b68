// Floppy image containers: HFE files of HxC and Gotek floppy emulators and
// ImageDisk (IMD) files, decoded in memory to the raw sector image that the
// reader works on.
//
// The samplers' floppy is an ordinary double-density MFM disk: 80
// cylinders, 2 heads, 9 sectors of 512 bytes numbered 1 to 9 (250 kbit/s,
// 300 rpm).  The raw image holds sector s of cylinder c, head h at
// 4608 * (2c + h) + 512 * (s - 1).  A decoder is a pure function from the
// container's bytes to that image or to one reason why it cannot be made;
// it never reads past the bytes it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum ContainerKind { CONTAINER_RAW, CONTAINER_HFE, CONTAINER_IMD };

inline constexpr int DISK_CYLINDERS = 80;
inline constexpr int DISK_HEADS = 2;
inline constexpr int TRACK_SECTORS = 9;
inline constexpr std::size_t SECTOR_BYTES = 512;
inline constexpr std::size_t RAW_TRACK_BYTES = TRACK_SECTORS * SECTOR_BYTES;
inline constexpr std::size_t RAW_DISK_BYTES = DISK_CYLINDERS * DISK_HEADS * RAW_TRACK_BYTES; // 737,280

// The container signatures at the start of a file.  "HXCHFEV3" is the
// third version of HFE, recognised so that it can be named.
inline constexpr char HFE_SIGNATURE[] = "HXCPICFE";
inline constexpr char HFE_V3_SIGNATURE[] = "HXCHFEV3";
inline constexpr char IMD_SIGNATURE[] = "IMD ";

// The kind of a file from its first bytes: HFE (either version), IMD, or
// anything else, which is taken as a raw image.
ContainerKind container_kind(std::span<const std::uint8_t> file);

// Decodes an HFE or IMD file into the raw image.  Returns 0 with raw
// holding exactly RAW_DISK_BYTES bytes, or 1 with raw empty and error set
// to a one-line reason (no newline), which names the first bad cylinder,
// head and sector where there is one.
int decode_container(std::span<const std::uint8_t> file, std::vector<std::uint8_t> &raw, std::string &error);

// The decoders of each kind, as decode_container calls them: raw must
// hold RAW_DISK_BYTES bytes; on failure its contents are unspecified.
int decode_hfe(std::span<const std::uint8_t> file, std::span<std::uint8_t> raw, std::string &error);
int decode_imd(std::span<const std::uint8_t> file, std::span<std::uint8_t> raw, std::string &error);
