// The HFE, IMD and SCP decoders against the test encoder: whole disks round
// trip to the same raw bytes, damaged sectors are listed with their
// reasons, files that cannot be read give their one reason, and the
// byte-level pieces (CRC, MFM cells, the sync search) case by case.
#include "container_encoder.hpp"
#include "image/container/container.hpp"
#include "image/container/image_formats.hpp"
#include "image/container/mfm.hpp"
#include "image/container/mfm_track.hpp"
#include "image/container/pll.hpp"
#include "image/decode_image.hpp"
#include "image/little_endian.hpp"
#include "image_builder.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;

// Bytes of an HFE header and of the IMD comment line as encode_* write them.
constexpr std::size_t HFE_HEADER_BYTES = 512;
constexpr std::size_t IMD_TRACKS_AT = sizeof "IMD 1.18: 01/02/2024 12:00:00\r\ntonerip test disk\r\n";
constexpr std::size_t IMD_TRACK_HEADER_BYTES = 5;
// The last block of a track holds less than 256 bytes of each side; the
// file need not hold the block's padding after side 1.
constexpr std::size_t LAST_BLOCK_PADDING = 256 - DD_SIDE_BYTES % 256;
// Nine sectors take 6,068 of the 6,250 bytes of a turn: a tenth copy
// needs a longer track.
constexpr std::size_t LONG_SIDE_BYTES = 14000;

// A whole disk of pseudo-random bytes, so that a sector put in the wrong
// place shows; every fifth sector is one repeated byte, which IMD stores
// compressed.
const Bytes &test_disk()
{
	static const Bytes disk = [] {
		Bytes d = pseudo_random_bytes(FULL_DISK_BYTES, 12345);
		for (std::size_t s = 0; s < FULL_DISK_BYTES / SECTOR_BYTES; s += 5)
			std::fill_n(d.begin() + static_cast<std::ptrdiff_t>(s * SECTOR_BYTES), SECTOR_BYTES,
				    static_cast<std::uint8_t>(s));
		return d;
	}();
	return disk;
}

const Bytes &plain_hfe()
{
	static const Bytes hfe = encode_hfe(test_disk());
	return hfe;
}

const Bytes &plain_imd()
{
	static const Bytes imd = encode_imd(test_disk());
	return imd;
}

struct Decoded {
	int status;
	Bytes raw;
	DiskDamage damage;
	std::string error;
};

Decoded decode(const Bytes &file)
{
	Result<DiskLayout> r = decode_container(file);
	if (!r.ok())
		return {1, {}, {}, r.reason()};
	return {0, r.value().raw, r.value().damage, ""};
}

Bytes cut(Bytes file, std::size_t size)
{
	file.resize(size);
	return file;
}

Bytes with_le16(Bytes file, std::size_t at, std::uint16_t v)
{
	put_le16(&file[at], v);
	return file;
}

Bytes with_byte(Bytes file, std::size_t at, std::uint8_t v)
{
	file[at] = v;
	return file;
}

// The header of an SCP file, its width byte, and where its table puts the
// header of track t.
constexpr std::size_t SCP_HEADER_BYTES = 16 + 168 * 4;
constexpr std::size_t SCP_CELL_WIDTH_AT = 9;

std::size_t scp_track_at(const Bytes &scp, std::size_t t)
{
	std::size_t at = 16 + 4 * t;
	return scp[at] | scp[at + 1] << 8 | scp[at + 2] << 16 | static_cast<std::size_t>(scp[at + 3]) << 24;
}

TEST(ContainerKind, FromTheFirstBytes)
{
	struct Case {
		std::string head;
		ContainerKind want;
	} cases[] = {
		{"HXCPICFE", CONTAINER_HFE}, {"HXCPICFE\0\x50\x02"s, CONTAINER_HFE},
		{"HXCHFEV3", CONTAINER_HFE}, {"SCP\x19", CONTAINER_SCP},
		{"SC", CONTAINER_RAW},       {"IMD 1.18: 01/02/2024", CONTAINER_IMD},
		{"IMD ", CONTAINER_IMD},     {"HXCPICF", CONTAINER_RAW}, // too short
		{"IMD", CONTAINER_RAW},      {"IMD1.18", CONTAINER_RAW},
		{"imd 1.18", CONTAINER_RAW}, {"\0\0\0\0S550"s, CONTAINER_RAW},
		{"", CONTAINER_RAW},
	};
	for (const Case &c : cases) {
		Bytes b(c.head.begin(), c.head.end());
		EXPECT_EQ(image_format_of(b).kind, c.want) << c.head;
	}
}

// The texts made from the table of formats: the formats of one size named
// together in a refusal, the set named as a set, the page's list of what
// is read, and the one cap that holds any one file worth reading.
TEST(ImageFormats, TheirTextsNameTheFormatsOfTheTable)
{
	const char *hfe_or_imd = "too large for an HFE or IMD file of a double-density disk";
	EXPECT_EQ(too_large_reason(image_format(CONTAINER_HFE)), hfe_or_imd);
	EXPECT_EQ(too_large_reason(image_format(CONTAINER_IMD)), hfe_or_imd);
	EXPECT_EQ(too_large_reason(image_format(CONTAINER_SCP)),
		  "too large for an SCP file of a double-density disk");
	EXPECT_EQ(too_large_reason(image_format(CONTAINER_KRYOFLUX)),
		  "too large for a KryoFlux stream set of a double-density disk");
	EXPECT_EQ(no_container_reason(), "not an HFE, IMD or SCP file");
	EXPECT_EQ(formats_read(), "raw, HFE, IMD, SCP, KryoFlux");
	EXPECT_EQ(largest_file_read(), (std::size_t{256} << 20) + 1);
	EXPECT_EQ(kryoflux_set_limit(), largest_file_read());
}

TEST(ContainerCrc, KnownVectors)
{
	struct Case {
		Bytes bytes;
		std::uint16_t want;
	} cases[] = {
		{{}, 0xFFFF},
		{{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x29B1}, // the CCITT check value
		{{0xA1, 0xA1, 0xA1}, 0xCDB4},                            // the syncs of every record
		{{0xA1, 0xA1, 0xA1, 0xFE}, 0xB230},                      // an ID mark
		{{0xA1, 0xA1, 0xA1, 0xFB}, 0xE295},                      // a data mark
		{{0xA1, 0xA1, 0xA1, 0xFE, 0, 0, 1, 2}, 0xCA6F}, // the ID of cylinder 0, head 0, sector 1
		{{0xA1, 0xA1, 0xA1, 0xFE, 0, 0, 1, 2, 0xCA, 0x6F}, 0}, // a record and its CRC
	};
	for (const Case &c : cases)
		EXPECT_EQ(crc16_ccitt(c.bytes), c.want) << testing::PrintToString(c.bytes);
	// A CRC carried on from one part to the next is that of the whole.
	const Bytes head{0xA1, 0xA1, 0xA1, 0xFE};
	const Bytes id{0, 0, 1, 2};
	EXPECT_EQ(crc16_ccitt(id, crc16_ccitt(head)), 0xCA6F);
}

TEST(ContainerMfm, CellsOfKnownBytes)
{
	struct Case {
		std::uint8_t byte;
		bool previous_bit;
		std::uint16_t cells;
	} cases[] = {
		{0x00, false, 0xAAAA}, {0x00, true, 0x2AAA}, // a clock between zeros only
		{0xFF, false, 0x5555}, {0x4E, false, 0x9254}, {0x4E, true, 0x1254},
		{0xA1, false, 0x44A9}, // with its clock; the sync leaves out the one at 0x0020
		{0xFE, true, 0x5554},  {0xFB, true, 0x5545},  {0xF8, true, 0x554A},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(mfm_encode_byte(c.byte, c.previous_bit), c.cells) << int{c.byte};
		EXPECT_EQ(mfm_data_byte(c.cells), c.byte) << int{c.byte};
	}
	for (int b = 0; b < 256; b++)
		for (bool previous : {false, true})
			ASSERT_EQ(mfm_data_byte(mfm_encode_byte(static_cast<std::uint8_t>(b), previous)), b);
	// Eleven bytes: eight reversed as one word, the last three one by one.
	// 0x4489 as HFE stores it is 0x22 0x91.
	const Bytes in{0x01, 0x22, 0x91, 0x80, 0xFF, 0x00, 0x0F, 0xA5, 0x01, 0x22, 0x91};
	const Bytes want{0x80, 0x44, 0x89, 0x01, 0xFF, 0x00, 0xF0, 0xA5, 0x80, 0x44, 0x89};
	Bytes out(in.size());
	reverse_bits_into(in, out);
	EXPECT_EQ(out, want);
}

// Cells packed first cell in the top bit, from a string of '0' and '1'.
Bytes pack_cells(const std::string &cells)
{
	Bytes out((cells.size() + 7) / 8, 0);
	for (std::size_t i = 0; i < cells.size(); i++)
		if (cells[i] == '1')
			out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
	return out;
}

std::string cell_string(std::uint16_t cells)
{
	std::string s;
	for (int i = 15; i >= 0; i--)
		s += (cells >> i & 1) != 0 ? '1' : '0';
	return s;
}

TEST(ContainerMfm, FindsTheSyncAtEveryBitPosition)
{
	for (std::size_t lead = 32; lead < 48; lead++) {
		// Zero bytes' cells, the sync and an ID mark, then at most seven
		// cells to fill the last byte, so that a read past it shows.
		std::string cells;
		while (cells.size() < lead)
			cells += "10";
		cells.resize(lead);
		cells += cell_string(MFM_SYNC) + cell_string(mfm_encode_byte(0xFE, true));
		while (cells.size() % 8 != 0)
			cells += "0";
		Bytes stream = pack_cells(cells);
		std::size_t end = stream.size() * 8;
		EXPECT_EQ(find_sync(stream, 0, end), lead);
		EXPECT_EQ(find_sync(stream, lead, lead + 1), lead);
		EXPECT_EQ(find_sync(stream, 0, lead), NO_SYNC);       // limit excludes it
		EXPECT_EQ(find_sync(stream, lead + 1, end), NO_SYNC); // from passes it
		EXPECT_EQ(mfm_byte_at(stream, lead + CELLS_PER_BYTE), 0xFE) << lead;
	}
	EXPECT_EQ(find_sync(Bytes{0x44}, 0, 8), NO_SYNC); // shorter than a pattern
	EXPECT_EQ(find_sync(Bytes{}, 0, 0), NO_SYNC);
}

// What lets the decoder look for marks anywhere: the cells of no data,
// whatever came before, hold the sync pattern at any bit position.  Every
// 16-cell window lies within the cells of two bytes.
TEST(ContainerMfm, NoDataHoldsTheSyncPattern)
{
	for (bool previous : {false, true}) {
		for (unsigned pair = 0; pair < 0x10000; pair++) {
			std::uint8_t first = static_cast<std::uint8_t>(pair >> 8);
			std::uint16_t a = mfm_encode_byte(first, previous);
			std::uint16_t b = mfm_encode_byte(static_cast<std::uint8_t>(pair), (first & 1) != 0);
			Bytes stream{static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a),
				     static_cast<std::uint8_t>(b >> 8), static_cast<std::uint8_t>(b)};
			ASSERT_EQ(find_sync(stream, 0, 32), NO_SYNC) << pair << " after " << previous;
		}
	}
}

TEST(ContainerRoundTrip, GivesTheRawBytesBack)
{
	const Bytes &disk = test_disk();
	struct Case {
		const char *name;
		Bytes file;
	} cases[] = {
		{"HFE", plain_hfe()},
		// A track longer than a turn: its start again, with a whole
		// second copy of sector 1 and a cut one of sector 2.
		{"HFE wrapped", encode_hfe(disk, {.wrap_bytes = 2000})},
		// The track turned so that the data of sector 5 runs over its
		// end into its start.
		{"HFE over the index", encode_hfe(disk, {.rotate_bytes = 6168})},
		// Records at every bit position, not only at byte boundaries.
		{"HFE skewed", encode_hfe(disk, {.skew_step = 1})},
		{"HFE skewed, over the index", encode_hfe(disk, {.skew_step = 5, .rotate_bytes = 6168})},
		{"HFE deleted data", encode_hfe(disk, {.faults = {{FAULT_DATA_MARK, 0, 0, 1, 0xF8}}})},
		{"HFE same copy twice", encode_hfe(disk, {.side_bytes = LONG_SIDE_BYTES,
							  .faults = {{FAULT_SECOND_COPY, 9, 1, 9, 0}}})},
		{"HFE bad copy, then a good one",
		 encode_hfe(disk, {.side_bytes = LONG_SIDE_BYTES,
				   .faults = {{FAULT_DATA_CRC, 3, 1, 4}, {FAULT_SECOND_COPY, 3, 1, 4, 0}}})},
		{"HFE without the padding of its last block",
		 cut(plain_hfe(), plain_hfe().size() - LAST_BLOCK_PADDING)},
		{"HFE more cylinders", encode_hfe(disk, {.cylinders = 84})},
		// A length that reaches into the next tracks finds their sectors
		// too, which are passed over.
		{"HFE track longer than its place",
		 with_le16(plain_hfe(), HFE_FIRST_TRACK_ENTRY + 12 * 4 + 2, 0xFFFF)},
		{"HFE track 0 MFM of its own", encode_hfe(disk, {.track0_encoding = {0, 0}})},
		// The encoding byte is not looked at: the tracks are searched
		// for MFM sectors whatever it says.
		{"HFE encoding byte 255", encode_hfe(disk, {.encoding = 255})},
		{"HFE track 0 encoding 2", encode_hfe(disk, {.track0_encoding = {-1, 2}})},
		{"HFE every cell twice", encode_hfe(disk, {.bit_rate = 500, .doubled = true})},
		{"HFE version 3", encode_hfe(disk, {.signature = "HXCHFEV3", .opcodes = true})},
		{"HFE version 3 skewed, over the index",
		 encode_hfe(
			 disk,
			 {.signature = "HXCHFEV3", .skew_step = 3, .rotate_bytes = 6168, .opcodes = true})},
		{"HFE version 3, every cell twice",
		 encode_hfe(disk,
			    {.signature = "HXCHFEV3", .bit_rate = 500, .doubled = true, .opcodes = true})},
		// Split bytes leave a side's doubled cells off a byte boundary;
		// the sectors at its end run on into its start.
		{"HFE version 3, every cell twice, over the index", encode_hfe(disk, {.signature = "HXCHFEV3",
										      .skew_step = 3,
										      .rotate_bytes = 6168,
										      .bit_rate = 500,
										      .doubled = true,
										      .opcodes = true})},
		{"SCP", encode_scp(disk)},
		{"SCP of one revolution", encode_scp(disk, {.revolutions = 1})},
		{"SCP of 50 ns ticks", encode_scp(disk, {.resolution = 1})},
		{"SCP with jitter and drift",
		 encode_scp(disk, {.revolutions = 1, .jitter = 0.10, .drift = 0.03})},
		{"SCP with more jitter", encode_scp(disk, {.revolutions = 1, .jitter = 0.20, .drift = 0.03})},
		// A motor that hunts: the speed swings by 4 % 300 times a turn,
		// faster than the period can follow; the phase must.
		{"SCP with a speed that wavers within a turn",
		 encode_scp(disk, {.revolutions = 1, .jitter = 0.10, .waver = 0.04, .waver_cycles = 300})},
		// A sector damaged in one revolution is taken from the other.
		{"SCP damaged in one revolution",
		 encode_scp(disk, {.jitter = 0.10,
				   .drift = 0.03,
				   .faults = {{FAULT_DATA_CRC, 3, 1, 4}, {FAULT_DROP, 0, 0, 1}},
				   .faulty_revolution = 1})},
		// The other revolutions are read only for a track whose first
		// does not read clean.
		{"SCP damaged in its first revolution",
		 encode_scp(disk, {.revolutions = 3,
				   .jitter = 0.10,
				   .faults = {{FAULT_DATA_CRC, 0, 0, 9},
					      {FAULT_DROP, 79, 1, 1},
					      {FAULT_DATA_CRC, 42, 1, 5}},
				   .faulty_revolution = 0})},
		// A drive of 360 rpm: cells of 1.667 us, an index every 166.7
		// ms; and drives 15 % off either speed.
		{"SCP at 360 rpm", encode_scp(disk, {.rpm = 360})},
		{"SCP at 360 rpm with jitter and drift",
		 encode_scp(disk, {.revolutions = 1, .jitter = 0.10, .drift = 0.03, .rpm = 360})},
		{"SCP at 360 rpm, 15 % fast", encode_scp(disk, {.revolutions = 1, .rpm = 360 * 1.15})},
		{"SCP at 360 rpm, 15 % slow", encode_scp(disk, {.revolutions = 1, .rpm = 360 * 0.85})},
		{"SCP at 300 rpm, 15 % slow", encode_scp(disk, {.revolutions = 1, .rpm = 300 * 0.85})},
		{"SCP at 300 rpm, 15 % fast", encode_scp(disk, {.revolutions = 1, .rpm = 300 * 1.15})},
		{"SCP of 50 ns ticks at 360 rpm",
		 encode_scp(disk, {.revolutions = 1, .resolution = 1, .rpm = 360})},
		{"SCP whose heads byte says both", encode_scp(disk, {.revolutions = 1, .heads = 3})},
		// 1,600 cells without flux at the start of every turn, 128,000
		// ticks: an overflow entry and the rest.  Only the interval it
		// ends is the longer for it.
		{"SCP with a silence at each index", encode_scp(disk, {.silent_cells = 1600})},
		{"IMD", plain_imd()},
		{"IMD uncompressed, with maps",
		 encode_imd(disk, {.compress = false, .cylinder_map = true, .head_map = true})},
		{"IMD in order", encode_imd(disk, {.interleave = {1, 2, 3, 4, 5, 6, 7, 8, 9}})},
		{"IMD at 300 kbit/s", encode_imd(disk, {.mode = 4})},
		// Cylinders past the last are passed over, errors and all.
		{"IMD extra cylinders",
		 encode_imd(disk, {.extra_cylinders = 3, .faults = {{FAULT_RECORD_TYPE, 81, 0, 2, 5}}})},
		// Sector 6 of the first track is one repeated byte.
		{"IMD deleted data", encode_imd(disk, {.faults = {{FAULT_RECORD_TYPE, 0, 0, 2, 3},
								  {FAULT_RECORD_TYPE, 0, 0, 6, 4}}})},
		{"IMD same copy twice", encode_imd(disk, {.faults = {{FAULT_SECOND_COPY, 40, 0, 3, 0}}})},
		{"IMD unreadable copy, then a good one",
		 encode_imd(disk,
			    {.faults = {{FAULT_RECORD_TYPE, 7, 1, 6, 0}, {FAULT_SECOND_COPY, 7, 1, 6, 0}}})},
	};
	for (const Case &c : cases) {
		Decoded d = decode(c.file);
		EXPECT_EQ(d.status, 0) << c.name << ": " << d.error;
		EXPECT_TRUE(d.raw == disk) << c.name;
		EXPECT_EQ(d.damage.size(), 0u)
			<< c.name << ": " << (d.damage.empty() ? "" : damage_text(d.damage[0]));
	}
}

TEST(ContainerRoundTrip, ShortRawImageIsZeroFilled)
{
	Bytes head = blank_image("S550", "SHORT");
	Bytes whole = head;
	whole.resize(FULL_DISK_BYTES, 0);
	for (const Bytes &file : {encode_hfe(head), encode_imd(head)}) {
		Decoded d = decode(file);
		EXPECT_EQ(d.status, 0) << d.error;
		EXPECT_TRUE(d.raw == whole);
	}
}

// Files that cannot be read at all: one reason, nothing decoded.
TEST(ContainerDamage, UnreadableFileGivesItsReason)
{
	const Bytes &disk = test_disk();
	const Bytes &hfe = plain_hfe();
	const Bytes &imd = plain_imd();
	const Bytes scp = encode_scp(disk, {.revolutions = 1});
	auto imd_with = [&](std::vector<SectorFault> faults) { return encode_imd(disk, {.faults = faults}); };
	struct Case {
		Bytes file;
		const char *want;
	} cases[] = {
		{cut(hfe, HFE_HEADER_BYTES - 1), "HFE file truncated in its header"},
		{with_le16(hfe, HFE_TRACK_LIST_FIELD, 0x0FFF), "HFE track list outside the file"},
		{Bytes{'H', 'X', 'C', 'H', 'F', 'E', 'V', '3'}, "HFE file truncated in its header"},
		{encode_hfe(disk, {.revision = 1}), "HFE format revision 1 is not supported"},
		{encode_hfe(disk, {.bit_rate = 1000}),
		 "HFE bit rate 1000 kbit/s is too high for a double-density disk (250 kbit/s)"},
		// Not a single MFM sector: the encoding byte is the likely reason.
		{encode_hfe(disk, {.encoding = 255, .side_bytes = 0}),
		 "HFE track encoding 255: no track holds an ISO/IBM MFM sector"},
		{encode_hfe(disk, {.sides = 1}), "HFE file has 1 side, not 2"},
		{encode_hfe(disk, {.sides = 3}), "HFE file has 3 sides, not 2"},

		{cut(imd, IMD_TRACKS_AT - 1), "IMD file truncated in its comment (no 0x1A after it)"},
		{imd_with({{FAULT_RECORD_TYPE, 2, 0, 5, 9}}),
		 "cylinder 2 head 0 sector 5: unknown IMD sector record type 9"},
		{imd_with({{FAULT_SIZE_CODE, 2, 0, 0, 7}}),
		 "cylinder 2 head 0: unsupported IMD sector size code 7"},
		{encode_imd(disk, {.heads = 3}), "cylinder 0: IMD head 2 is not 0 or 1"},

		{cut(scp, SCP_HEADER_BYTES - 1), "SCP file truncated in its header"},
		{encode_scp(disk, {.revolutions = 0}), "SCP file holds no revolution"},
		{encode_scp(disk, {.heads = 1}), "SCP file holds side 0 only, not both"},
		{with_byte(scp, SCP_CELL_WIDTH_AT, 8),
		 "SCP flux values of 8 bits are not supported (only 16)"},
		{with_byte(scp, scp_track_at(scp, 5), 'X'),
		 "cylinder 2 head 1: no SCP track header where the table says"},
		{with_byte(scp, scp_track_at(scp, 5) + 3, 7),
		 "cylinder 2 head 1: SCP track header of track 7"},
		// Tracks 80 to 159 (cylinders 40 on) are not there.
		{encode_scp(disk, {.faults = {{FAULT_DROP_TRACK, 0, 0, 0}}, .last_track = 0}),
		 "no MFM sector in the flux (0 of the 1,440 sectors read)"},

		{Bytes{0, 0, 0, 0, 'S', '5', '5', '0'}, "not an HFE, IMD or SCP file"},
	};
	for (const Case &c : cases) {
		Decoded d = decode(c.file);
		EXPECT_EQ(d.status, 1) << c.want;
		EXPECT_EQ(d.error, c.want);
		EXPECT_TRUE(d.raw.empty()) << c.want;
		EXPECT_TRUE(d.damage.empty()) << c.want;
	}
}

// An HFE file can hold no track past 65,535 blocks, nor one longer than
// 65,535 bytes: a file of exactly that size is read (its end is padding),
// one byte more is refused before it is decoded.  A file is read one byte
// past the largest, so that a longer one shows.
TEST(ContainerSize, TheLargestIsReadAndOneByteMoreRefused)
{
	constexpr std::size_t LARGEST = 65535 * 512 + 65535;
	EXPECT_EQ(image_file_limit(CONTAINER_HFE), LARGEST + 1);
	EXPECT_EQ(image_file_limit(CONTAINER_IMD), LARGEST + 1);
	Bytes file = plain_hfe();
	file.resize(LARGEST, 0xFF);
	Result<DecodedImage> r = decode_image_file(file);
	ASSERT_TRUE(r.ok()) << r.reason();
	EXPECT_TRUE(r.value().image == test_disk());
	EXPECT_TRUE(r.value().damage.empty());

	file.push_back(0xFF);
	r = decode_image_file(file);
	ASSERT_FALSE(r.ok());
	EXPECT_EQ(r.reason(), "too large for an HFE or IMD file of a double-density disk");
}

// Damaged sectors do not stop the decoder: it lists each, with the
// reason of its best copy, and keeps the bytes of a copy read with a CRC
// error; a sector that is missing or unavailable is left zero.
TEST(ContainerDamage, EachSectorIsListedWithItsReason)
{
	const Bytes &disk = test_disk();
	auto hfe_with = [&](std::vector<SectorFault> faults) { return encode_hfe(disk, {.faults = faults}); };
	auto imd_with = [&](std::vector<SectorFault> faults) { return encode_imd(disk, {.faults = faults}); };
	struct Case {
		Bytes file;
		std::size_t count; // damaged sectors
		const char *first;
		SectorDamage why;
	} cases[] = {
		{hfe_with({{FAULT_DROP, 3, 1, 4}}), 1, "cylinder 3 head 1 sector 4: missing", DAMAGE_MISSING},
		{hfe_with({{FAULT_DROP_TRACK, 5, 0, 0}}), 18, "cylinder 5 head 0 sector 1: missing",
		 DAMAGE_MISSING},
		{hfe_with({{FAULT_ID_CRC, 3, 1, 4}}), 1, "cylinder 3 head 1 sector 4: ID CRC error",
		 DAMAGE_MISSING},
		{hfe_with({{FAULT_DATA_CRC, 3, 1, 4}}), 1, "cylinder 3 head 1 sector 4: data CRC error",
		 DAMAGE_CRC_ERROR},
		{hfe_with({{FAULT_NO_DATA, 3, 1, 4}}), 1, "cylinder 3 head 1 sector 4: no data after its ID",
		 DAMAGE_MISSING},
		{hfe_with({{FAULT_DATA_MARK, 3, 1, 4, 0xFA}}), 1,
		 "cylinder 3 head 1 sector 4: no data after its ID", DAMAGE_MISSING},
		{hfe_with({{FAULT_SIZE_CODE, 3, 1, 4, 3}}), 1,
		 "cylinder 3 head 1 sector 4: 1024 bytes, not 512", DAMAGE_MISSING},
		{hfe_with({{FAULT_SIZE_CODE, 3, 1, 4, 9}}), 1,
		 "cylinder 3 head 1 sector 4: size code 9, not 512 bytes", DAMAGE_MISSING},
		{encode_hfe(disk,
			    {.side_bytes = LONG_SIDE_BYTES, .faults = {{FAULT_SECOND_COPY, 3, 1, 4, 0x20}}}),
		 1, "cylinder 3 head 1 sector 4: two copies with different contents", DAMAGE_CRC_ERROR},
		{hfe_with({{FAULT_ID_CYLINDER, 3, 1, 4, 4}}), 1,
		 "cylinder 3 head 1: sector 4 has the ID of cylinder 4 head 1", DAMAGE_MISSING},
		// A garbled cylinder byte that the ID's CRC gives away names
		// nothing: the sector is damaged, not the track.
		{hfe_with({{FAULT_ID_CYLINDER, 3, 1, 4, 0x43}, {FAULT_ID_CRC, 3, 1, 4}}), 1,
		 "cylinder 3 head 1 sector 4: ID CRC error", DAMAGE_MISSING},
		{hfe_with({{FAULT_ID_SECTOR, 3, 1, 4, 10}}), 1,
		 "cylinder 3 head 1: unexpected sector 10 (not 1 to 9)", DAMAGE_MISSING},
		// In the order of the raw image.
		{hfe_with({{FAULT_DATA_CRC, 7, 1, 2}, {FAULT_DROP, 7, 0, 8}, {FAULT_ID_CRC, 9, 0, 1}}), 3,
		 "cylinder 7 head 0 sector 8: missing", DAMAGE_MISSING},

		{imd_with({{FAULT_SIZE_CODE, 2, 0, 0, 3}}), 9,
		 "cylinder 2 head 0 sector 1: 1024 bytes, not 512", DAMAGE_MISSING},
		{imd_with({{FAULT_SIZE_CODE, 2, 0, 0, 1}}), 9,
		 "cylinder 2 head 0 sector 1: 256 bytes, not 512", DAMAGE_MISSING},
		{imd_with({{FAULT_RECORD_TYPE, 2, 0, 5, 0}}), 1,
		 "cylinder 2 head 0 sector 5: data unavailable", DAMAGE_UNAVAILABLE},
		{imd_with({{FAULT_RECORD_TYPE, 2, 0, 5, 5}}), 1, "cylinder 2 head 0 sector 5: data error",
		 DAMAGE_CRC_ERROR},
		{imd_with({{FAULT_RECORD_TYPE, 2, 0, 5, 6}}), 1, "cylinder 2 head 0 sector 5: data error",
		 DAMAGE_CRC_ERROR},
		{imd_with({{FAULT_RECORD_TYPE, 2, 0, 5, 7}}), 1, "cylinder 2 head 0 sector 5: data error",
		 DAMAGE_CRC_ERROR},
		{imd_with({{FAULT_RECORD_TYPE, 2, 0, 5, 8}}), 1, "cylinder 2 head 0 sector 5: data error",
		 DAMAGE_CRC_ERROR},
		{imd_with({{FAULT_DROP, 2, 0, 5}}), 1, "cylinder 2 head 0 sector 5: missing", DAMAGE_MISSING},
		{imd_with({{FAULT_SECOND_COPY, 2, 0, 5, 1}}), 1,
		 "cylinder 2 head 0 sector 5: two copies with different contents", DAMAGE_CRC_ERROR},
		{imd_with({{FAULT_ID_CYLINDER, 2, 0, 5, 3}}), 1,
		 "cylinder 2 head 0: sector 5 has the ID of cylinder 3 head 0", DAMAGE_MISSING},
		{imd_with({{FAULT_ID_SECTOR, 2, 0, 5, 0}}), 1,
		 "cylinder 2 head 0: unexpected sector 0 (not 1 to 9)", DAMAGE_MISSING},
		{imd_with({{FAULT_TRACK_MODE, 4, 1, 0, 2}}), 9,
		 "cylinder 4 head 1: FM track encoding is not supported (only MFM)", DAMAGE_MISSING},
		{imd_with({{FAULT_TRACK_MODE, 4, 1, 0, 6}}), 9, "cylinder 4 head 1: unknown IMD track mode 6",
		 DAMAGE_MISSING},
		{imd_with({{FAULT_DROP_TRACK, 5, 1, 0}}), 9, "cylinder 5 head 1: track missing",
		 DAMAGE_MISSING},
		{imd_with({{FAULT_RECORD_TYPE, 9, 1, 3, 0},
			   {FAULT_DROP_TRACK, 9, 0, 0},
			   {FAULT_DROP, 10, 0, 1}}),
		 11, "cylinder 9 head 0: track missing", DAMAGE_MISSING},
		// A track past the last cylinder is passed over before its size
		// code is looked at.
		{encode_imd(disk, {.extra_cylinders = 1,
				   .faults = {{FAULT_SIZE_CODE, 80, 0, 0, 7}, {FAULT_DROP, 1, 1, 1}}}),
		 1, "cylinder 1 head 1 sector 1: missing", DAMAGE_MISSING},

		{encode_scp(disk, {.faults = {{FAULT_DATA_CRC, 3, 1, 4}}}), 1,
		 "cylinder 3 head 1 sector 4: data CRC error", DAMAGE_CRC_ERROR},
		{encode_scp(disk, {.faults = {{FAULT_DROP_TRACK, 40, 1, 0}}}), 9,
		 "cylinder 40 head 1: track missing", DAMAGE_MISSING},
		{encode_scp(disk, {.last_track = 157}), 18, "cylinder 79 head 0: track missing",
		 DAMAGE_MISSING},
	};
	for (const Case &c : cases) {
		Decoded d = decode(c.file);
		ASSERT_EQ(d.status, 0) << c.first << ": " << d.error;
		ASSERT_EQ(d.damage.size(), c.count) << c.first;
		const DamagedSector &first = d.damage[0];
		EXPECT_EQ(damage_text(first), c.first);
		EXPECT_EQ(first.why, c.why) << c.first;
		// The sector as read for a CRC error (the encoder's faults leave
		// the data itself sound), zeros where there is nothing to read.
		std::size_t at = TRACK_BYTES * static_cast<std::size_t>(2 * first.cylinder + first.head) +
				 SECTOR_BYTES * static_cast<std::size_t>(first.sector - 1);
		Bytes got(d.raw.begin() + static_cast<std::ptrdiff_t>(at),
			  d.raw.begin() + static_cast<std::ptrdiff_t>(at + SECTOR_BYTES));
		Bytes want(SECTOR_BYTES, 0);
		if (c.why == DAMAGE_CRC_ERROR)
			want.assign(disk.begin() + static_cast<std::ptrdiff_t>(at),
				    disk.begin() + static_cast<std::ptrdiff_t>(at + SECTOR_BYTES));
		EXPECT_TRUE(got == want) << c.first;
	}
}

// A weak byte of HFE version 3 reads as no flux: the sector holding it is
// read with a CRC error, its bytes as read, and that one byte is off.
TEST(ContainerDamage, WeakByteSpoilsItsSector)
{
	const Bytes &disk = test_disk();
	Decoded d = decode(encode_hfe(
		disk, {.signature = "HXCHFEV3", .faults = {{FAULT_WEAK_BYTE, 6, 1, 2}}, .opcodes = true}));
	ASSERT_EQ(d.status, 0) << d.error;
	ASSERT_EQ(d.damage.size(), 1u);
	EXPECT_EQ(damage_text(d.damage[0]), "cylinder 6 head 1 sector 2: data CRC error");
	std::size_t weak = TRACK_BYTES * 13 + SECTOR_BYTES + 100;
	std::vector<std::size_t> differ;
	for (std::size_t i = 0; i < disk.size(); i++)
		if (d.raw[i] != disk[i])
			differ.push_back(i);
	EXPECT_EQ(differ, std::vector<std::size_t>{weak});
}

// A weak byte (HFE version 3 RAND) over a byte that reads as zero leaves
// the CRC good, but a copy with weak cells is not to be trusted: it is
// "weak bits", its bytes as read, unless a copy without them is good.
// Cylinder 71 head 0 sector 3 of the test disk is all zeros.
TEST(ContainerDamage, WeakCellsMakeACopySuspect)
{
	const Bytes &disk = test_disk();
	HfeOptions weak{.signature = "HXCHFEV3", .faults = {{FAULT_WEAK_BYTE, 71, 0, 3}}, .opcodes = true};
	Decoded d = decode(encode_hfe(disk, weak));
	ASSERT_EQ(d.status, 0) << d.error;
	ASSERT_EQ(d.damage.size(), 1u);
	EXPECT_EQ(damage_text(d.damage[0]), "cylinder 71 head 0 sector 3: weak bits");
	EXPECT_EQ(d.damage[0].why, DAMAGE_CRC_ERROR);
	EXPECT_TRUE(d.raw == disk);

	weak.side_bytes = LONG_SIDE_BYTES;
	weak.faults.push_back({FAULT_SECOND_COPY, 71, 0, 3, 0});
	d = decode(encode_hfe(disk, weak));
	ASSERT_EQ(d.status, 0) << d.error;
	EXPECT_TRUE(d.damage.empty()) << damage_text(d.damage[0]);
	EXPECT_TRUE(d.raw == disk);
}

// The layout step on copies made by hand: which copy's bytes a sector
// gets, and what it is called when none is good.
TEST(ContainerLayout, TheCopiesOfASectorComeToOneVerdict)
{
	auto copy = [](CopyState state, std::uint8_t fill, bool weak = false) {
		SectorCopy c = copy_without_data(3, 1, 3, 1, 4, SECTOR_SIZE_CODE, state, 0);
		c.bytes.fill(fill);
		c.weak = weak;
		return c;
	};
	// Three bad copies that each differ from the others in another byte.
	auto spoiled = [&](std::size_t at, std::uint8_t v) {
		SectorCopy c = copy(COPY_DATA_CRC, 0x11);
		c.bytes[at] = v;
		return c;
	};
	Bytes filled(SECTOR_BYTES, 0x11);
	Bytes first_spoiled = filled;
	first_spoiled[10] = 0x99;
	struct Case {
		const char *name;
		std::vector<SectorCopy> copies;
		const char *reason; // "" for good
		Bytes bytes;
	} cases[] = {
		{"one good copy", {copy(COPY_GOOD, 0x11)}, "", filled},
		{"a bad copy, then a good one",
		 {copy(COPY_DATA_CRC, 0x22), copy(COPY_GOOD, 0x11)},
		 "",
		 filled},
		{"two good copies alike", {copy(COPY_GOOD, 0x11), copy(COPY_GOOD, 0x11)}, "", filled},
		{"two good copies that differ",
		 {copy(COPY_GOOD, 0x11), copy(COPY_GOOD, 0x22)},
		 "two copies with different contents",
		 filled},
		{"a weak copy and a sound one",
		 {copy(COPY_GOOD, 0x22, true), copy(COPY_GOOD, 0x11)},
		 "",
		 filled},
		{"a weak copy alone", {copy(COPY_GOOD, 0x11, true)}, "weak bits", filled},
		{"two bad copies: the first",
		 {spoiled(10, 0x99), spoiled(20, 0x99)},
		 "data CRC error",
		 first_spoiled},
		{"three bad copies: the majority",
		 {spoiled(10, 0x99), spoiled(20, 0x99), spoiled(30, 0x99)},
		 "data CRC error",
		 filled},
		{"three bad copies all apart: the first's byte",
		 {copy(COPY_DATA_CRC, 0x11), copy(COPY_DATA_ERROR, 0x22), copy(COPY_DATA_CRC, 0x33)},
		 "data error",
		 filled},
		{"an unreadable copy and an ID CRC error",
		 {copy(COPY_ID_CRC, 0), copy(COPY_UNAVAILABLE, 0)},
		 "data unavailable",
		 Bytes(SECTOR_BYTES, 0)},
		{"none", {}, "missing", Bytes(SECTOR_BYTES, 0)},
	};
	std::size_t at = raw_sector_offset(3, 1, 4);
	for (const Case &c : cases) {
		ContainerRead read{c.copies, {{3, 1, ""}}, {}};
		DiskLayout out = lay_out(read);
		ASSERT_EQ(out.raw.size(), FULL_DISK_BYTES);
		// Every other track is missing; this one has one sector or none.
		std::size_t others = DISK_SECTORS - TRACK_SECTORS + 8;
		ASSERT_EQ(out.damage.size(), others + (*c.reason != '\0' ? 1 : 0)) << c.name;
		if (*c.reason != '\0') {
			const DamagedSector &d =
				out.damage[static_cast<std::size_t>(2 * 3 + 1) * TRACK_SECTORS + 3];
			EXPECT_EQ(damage_text(d), "cylinder 3 head 1 sector 4: "s + c.reason) << c.name;
		}
		Bytes got(out.raw.begin() + static_cast<std::ptrdiff_t>(at),
			  out.raw.begin() + static_cast<std::ptrdiff_t>(at + SECTOR_BYTES));
		EXPECT_TRUE(got == c.bytes) << c.name;
	}
}

// A copy read from a track the file does not say it holds is no copy of
// the disk's: the track is missing, its bytes zeros.
TEST(ContainerLayout, ACopyOfATrackNotHeldIsNotLaidOut)
{
	SectorCopy c = copy_without_data(3, 1, 3, 1, 4, SECTOR_SIZE_CODE, COPY_GOOD, 0);
	c.bytes.fill(0x11);
	DiskLayout out = lay_out(ContainerRead{{c}, {}, {}});
	ASSERT_EQ(out.damage.size(), static_cast<std::size_t>(DISK_SECTORS));
	EXPECT_EQ(damage_text(out.damage[static_cast<std::size_t>(2 * 3 + 1) * TRACK_SECTORS + 3]),
		  "cylinder 3 head 1: track missing");
	EXPECT_EQ(out.raw[raw_sector_offset(3, 1, 4)], 0);
}

// The copies that keep_copy keeps give the layout of all the copies met:
// lists of every kind of copy, in every order, on two tracks and off the
// disk, with few enough distinct bytes that each one read with an error
// still votes.  Each list keeps few copies, however long it is.
TEST(ContainerLayout, TheCopiesKeptGiveTheLayoutOfAllCopies)
{
	std::uint32_t x = 7;
	auto next = [&](std::uint32_t n) {
		x = x * 1103515245 + 12345;
		return (x >> 16) % n;
	};
	constexpr int TRACKS[][2] = {{3, 1}, {3, 0}, {90, 0}};
	for (int list = 0; list < 400; list++) {
		ContainerRead all{{}, {{3, 1, ""}, {3, 0, ""}}, {}};
		ContainerRead kept = all;
		std::size_t length = 1 + next(list % 10 == 0 ? 3000 : 40);
		for (std::size_t i = 0; i < length; i++) {
			const int *track = TRACKS[next(3)];
			int cylinder = next(8) == 0 ? track[0] + 1 : track[0];
			int head = next(8) == 0 ? 1 - track[1] : track[1];
			int sector = static_cast<int>(next(10)) + (next(20) == 0 ? 5 : 0);
			CopyState state = static_cast<CopyState>(next(COPY_GOOD + 1));
			SectorCopy c = copy_without_data(track[0], track[1], cylinder, head, sector,
							 next(4) == 0 ? 3 : SECTOR_SIZE_CODE, state,
							 static_cast<int>(i));
			c.weak = next(4) == 0;
			if (state >= COPY_DATA_CRC) {
				// Four bytes, in two states: no more distinct
				// copies than vote.
				c.bytes.fill(static_cast<std::uint8_t>(next(2)));
				c.bytes[SECTOR_BYTES - 1] = static_cast<std::uint8_t>(next(2));
			}
			all.copies.push_back(c);
			keep_copy(kept, c);
		}
		ASSERT_EQ(any_sector_found(kept), any_sector_found(all)) << list;
		DiskLayout want = lay_out(all);
		DiskLayout got = lay_out(kept);
		ASSERT_TRUE(got.raw == want.raw) << list;
		ASSERT_EQ(got.damage.size(), want.damage.size()) << list;
		for (std::size_t d = 0; d < want.damage.size(); d++)
			ASSERT_EQ(damage_text(got.damage[d]), damage_text(want.damage[d])) << list;
		EXPECT_LE(kept.copies.size(), 2 * TRACK_SECTORS * (MAX_BAD_COPIES + 8) + 2) << list;
	}
}

// A sector met with hundreds of different bytes, each read with an error,
// keeps the first distinct copies only: these vote, each as often as it
// was met, and outvote the many met later.
TEST(ContainerLayout, ASectorKeepsABoundedNumberOfCopies)
{
	ContainerRead read{{}, {{0, 0, ""}}, {}};
	auto bad = [](std::uint8_t fill, std::size_t at) {
		SectorCopy c = copy_without_data(0, 0, 0, 0, 1, SECTOR_SIZE_CODE, COPY_DATA_CRC, 0);
		c.bytes.fill(fill);
		c.bytes[at] = 0xEE;
		return c;
	};
	keep_copy(read, bad(0x11, 0));
	for (int i = 0; i < 10; i++)
		keep_copy(read, bad(0x22, 0)); // ten alike, one copy
	for (std::size_t i = 1; i < SECTOR_BYTES; i++)
		keep_copy(read, bad(0x33, i));
	EXPECT_EQ(read.copies.size(), MAX_BAD_COPIES);
	EXPECT_EQ(read.copies[1].repeats, 10u);
	DiskLayout out = lay_out(read);
	EXPECT_EQ(out.raw[0], 0xEE);
	EXPECT_EQ(out.raw[1], 0x22);
	EXPECT_EQ(damage_text(out.damage[0]), "cylinder 0 head 0 sector 1: data CRC error");
}

// The loop puts a transition off the centre of its cell there, and moves
// its clock most of the way towards it: the next cell's centre is nearer
// the transition than the old clock's was.
TEST(ContainerPll, ATransitionOffCentrePullsTheClockMostOfTheWay)
{
	constexpr double CELL = 80;
	constexpr double OFF = 20; // a quarter of a cell late
	Pll pll = pll_start(CELL);
	CellStream cells;
	const double intervals[] = {2 * CELL + OFF};
	pll_run(pll, intervals, cells);
	EXPECT_EQ(cell_count(cells), 2u);
	EXPECT_EQ(cells.pending, 0b01u);
	// What is left of the error after the pull.
	EXPECT_GT(pll.offset, 0);
	EXPECT_LT(pll.offset, OFF / 2);
}

// A first turn is read alone only when its layout gives every sector of
// its track good, under the track's own ID, and alike where met twice.
TEST(ContainerLayout, ACleanTurnGivesEverySectorOnceOver)
{
	auto turn = [](auto change) {
		std::vector<SectorCopy> copies;
		for (int s = FIRST_SECTOR; s < FIRST_SECTOR + TRACK_SECTORS; s++) {
			SectorCopy c = copy_without_data(5, 1, 5, 1, s, SECTOR_SIZE_CODE, COPY_GOOD, 0);
			c.bytes.fill(static_cast<std::uint8_t>(s));
			copies.push_back(c);
		}
		change(copies);
		return copies;
	};
	auto again = [](std::uint8_t x) {
		return [x](std::vector<SectorCopy> &c) {
			c.push_back(c[3]);
			c.back().bytes[100] ^= x;
		};
	};
	struct Case {
		const char *name;
		std::vector<SectorCopy> copies;
		bool clean;
	} cases[] = {
		{"every sector good", turn([](auto &) {}), true},
		{"a sector twice, alike", turn(again(0)), true},
		{"a sector twice, different", turn(again(0x40)), false},
		{"a sector missing", turn([](auto &c) { c.pop_back(); }), false},
		{"a sector with weak cells", turn([](auto &c) { c[2].weak = true; }), false},
		{"a sector read with an error", turn([](auto &c) { c[2].state = COPY_DATA_CRC; }), false},
		{"a good sector whose ID failed its CRC once as well",
		 turn([](auto &c) { c.push_back(copy_without_data(5, 1, 5, 1, 2, 2, COPY_ID_CRC, 0)); }),
		 true},
		{"a sector of another cylinder", turn([](auto &c) { c[8].cylinder = 6; }), false},
		{"a tenth sector", turn([](auto &c) {
			 c.push_back(c[0]);
			 c.back().sector = 10;
		 }),
		 false},
	};
	for (const Case &c : cases)
		EXPECT_EQ(track_reads_clean(c.copies, 5, 1), c.clean) << c.name;
}

// A track packed with IDs that fail their CRC, as a hostile flux file can
// give it in every turn: the copies without bytes are kept once each, and
// the sector's verdict is the same.
TEST(ContainerMfm, CopiesWithoutBytesAreKeptOnce)
{
	CellStream cells;
	bool previous = false;
	auto put = [&](std::uint8_t byte) {
		append_cells(cells, mfm_encode_byte(byte, previous), CELLS_PER_BYTE);
		previous = (byte & 1) != 0;
	};
	for (int record = 0; record < 500; record++) {
		for (int k = 0; k < SYNC_COUNT; k++)
			append_cells(cells, MFM_SYNC, CELLS_PER_BYTE);
		previous = true;
		for (std::uint8_t b : {0xFE, 0, 0, 1, SECTOR_SIZE_CODE, 0x12, 0x34, 0x4E, 0x4E})
			put(b);
	}
	std::size_t track_cells = close_track(cells);
	ContainerRead read;
	read.tracks.push_back({0, 0, ""});
	file_copies(read, side_copies(cells.bytes, track_cells, {0, 0, {}, {}, false}), 0, 0);
	ASSERT_EQ(read.copies.size(), 1u);
	EXPECT_EQ(read.copies[0].state, COPY_ID_CRC);
	EXPECT_EQ(damage_text(lay_out(read).damage[0]), "cylinder 0 head 0 sector 1: ID CRC error");
}

// An ImageDisk track repeated over and over, each time all its records
// compressed and read with an error, takes two bytes of the file per
// record but a sector's worth of memory per copy: the copies of a track
// are kept to those of four readings, and the first of them still give
// the sector its majority.
TEST(ContainerImd, ATrackRepeatedKeepsTheCopiesOfFourReadings)
{
	std::vector<std::uint8_t> file(IMD_SIGNATURE, IMD_SIGNATURE + 4);
	file.push_back(0x1A);
	constexpr std::uint8_t MFM_250 = 5;
	constexpr std::uint8_t ERROR_COMPRESSED = 6;
	for (int repeat = 0; repeat < 100; repeat++) {
		const std::uint8_t header[] = {MFM_250, 0, 0, TRACK_SECTORS, SECTOR_SIZE_CODE};
		file.insert(file.end(), std::begin(header), std::end(header));
		for (int s = 1; s <= TRACK_SECTORS; s++)
			file.push_back(static_cast<std::uint8_t>(s));
		for (int s = 1; s <= TRACK_SECTORS; s++) {
			file.push_back(ERROR_COMPRESSED);
			file.push_back(static_cast<std::uint8_t>(repeat < 2 ? 0x11 : 0x22));
		}
	}
	Result<ContainerRead> read = read_imd(file);
	ASSERT_TRUE(read.ok()) << read.reason();
	EXPECT_EQ(read.value().copies.size(), static_cast<std::size_t>(4 * TRACK_SECTORS));
	DiskLayout out = lay_out(read.value());
	EXPECT_EQ(damage_text(out.damage[0]), "cylinder 0 head 0 sector 1: data error");
	EXPECT_EQ(out.raw[raw_sector_offset(0, 0, 9)], 0x11); // two of four, the earliest
}

// Wherever a container is cut off, the result is the sectors before the
// cut or one reason, never a read past its end (which the sanitizers
// would catch) nor a sector that is not the disk's.
TEST(ContainerCut, EveryCutReadsTheSectorsBefore)
{
	const Bytes scp = encode_scp(test_disk(), {.revolutions = 1});
	for (const Bytes *file : {&plain_hfe(), &plain_imd(), &scp}) {
		// Fewer cuts of the flux file, whose every decode is long.
		std::size_t step = file->size() / (file == &scp ? 29 : 97) + 1;
		for (std::size_t size = 0; size < file->size(); size += step) {
			Decoded d = decode(cut(*file, size));
			if (d.status != 0) {
				EXPECT_FALSE(d.error.empty()) << size;
				EXPECT_EQ(d.error.find('\n'), std::string::npos) << size;
				continue;
			}
			Bytes want = test_disk();
			for (const DamagedSector &s : d.damage)
				std::fill_n(want.begin() + static_cast<std::ptrdiff_t>(raw_sector_offset(
								   s.cylinder, s.head, s.sector)),
					    SECTOR_BYTES, 0);
			EXPECT_TRUE(d.raw == want) << size;
		}
	}
}

} // namespace

namespace {

// A file that ends early or holds fewer tracks is read as far as it goes:
// the tracks it does not hold are missing, and so are the sectors of a
// track it cuts that it does not hold whole.  Everything else is as on
// the disk.
// An HFE file whose track list lies behind its tracks (the header names
// its block), cut inside the list: the cylinders whose entries are there
// are read, the others are missing, and the entries past the cut, which
// the bytes beyond the span still hold, are never looked at.
TEST(ContainerCut, AnHfeTrackListCutShortGivesTheCylindersItHolds)
{
	constexpr std::size_t BLOCK = 512;
	constexpr std::size_t LIST_BLOCK_FIELD = 18;
	constexpr int LISTED = 10;
	Bytes hfe = plain_hfe();
	std::size_t list = hfe.size();
	hfe.insert(hfe.end(), hfe.begin() + static_cast<std::ptrdiff_t>(HFE_FIRST_TRACK_ENTRY),
		   hfe.begin() + static_cast<std::ptrdiff_t>(HFE_FIRST_TRACK_ENTRY + BLOCK));
	hfe[LIST_BLOCK_FIELD] = static_cast<std::uint8_t>(list / BLOCK);
	hfe[LIST_BLOCK_FIELD + 1] = static_cast<std::uint8_t>(list / BLOCK >> 8);
	std::span<const std::uint8_t> file(hfe.data(), list + LISTED * HFE_TRACK_ENTRY_BYTES);
	Result<DiskLayout> r = decode_container(file);
	ASSERT_TRUE(r.ok()) << r.reason();
	const DiskDamage &damage = r.value().damage;
	ASSERT_EQ(damage.size(),
		  static_cast<std::size_t>(DISK_SECTORS - LISTED * DISK_HEADS * TRACK_SECTORS));
	EXPECT_EQ(damage_text(damage[0]), "cylinder 10 head 0: track missing");
	std::size_t held = raw_sector_offset(LISTED, 0, FIRST_SECTOR);
	EXPECT_TRUE(std::equal(test_disk().begin(), test_disk().begin() + static_cast<std::ptrdiff_t>(held),
			       r.value().raw.begin()));
}

TEST(ContainerCut, ReadsAsFarAsTheFileGoes)
{
	const Bytes &disk = test_disk();
	const Bytes &hfe = plain_hfe();
	const Bytes &imd = plain_imd();
	const Bytes scp = encode_scp(disk, {.revolutions = 1});
	std::size_t track12_entry = HFE_FIRST_TRACK_ENTRY + 12 * HFE_TRACK_ENTRY_BYTES;
	std::size_t track79_entry = HFE_FIRST_TRACK_ENTRY + 79 * HFE_TRACK_ENTRY_BYTES;
	struct Case {
		const char *name;
		Bytes file;
		std::size_t count;
		const char *first;
	} cases[] = {
		// Only padding and gap bytes are lost.
		{"HFE without its last byte", cut(hfe, hfe.size() - LAST_BLOCK_PADDING - 1), 0, ""},
		{"HFE track longer than the file", with_le16(hfe, track79_entry + 2, 0xFFFF), 0, ""},
		{"SCP without its last byte", cut(scp, scp.size() - 1), 0, ""},
		// The list runs past the end of the file, a buffer of exactly that
		// size, so that a read past it shows under AddressSanitizer.
		{"HFE cut in its track list",
		 Bytes(hfe.begin(), hfe.begin() + HFE_FIRST_TRACK_ENTRY + 25 * HFE_TRACK_ENTRY_BYTES), 1440,
		 "cylinder 0 head 0: track missing"},
		{"HFE track placed past the end", with_le16(hfe, track12_entry, 0xFFFF), 18,
		 "cylinder 12 head 0: track missing"},
		{"HFE of 79 cylinders", encode_hfe(disk, {.cylinders = 79}), 18,
		 "cylinder 79 head 0: track missing"},
		{"IMD cut in a track header", cut(imd, IMD_TRACKS_AT + IMD_TRACK_HEADER_BYTES - 1), 1440,
		 "cylinder 0 head 0: track missing"},
		{"IMD cut in the sector maps", cut(imd, IMD_TRACKS_AT + IMD_TRACK_HEADER_BYTES + 8), 1440,
		 "cylinder 0 head 0: track missing"},
		{"IMD cut in its last record", cut(imd, imd.size() - 1), 1,
		 "cylinder 79 head 1 sector 8: missing"},
		{"IMD of 40 cylinders", encode_imd(disk, {.cylinders = 40}), 720,
		 "cylinder 40 head 0: track missing"},
		{"IMD of one head", encode_imd(disk, {.heads = 1}), 720, "cylinder 0 head 1: track missing"},
		{"SCP cut in its last track", cut(scp, scp.size() - 100000), 12,
		 "cylinder 79 head 0 sector 7: missing"},
	};
	for (const Case &c : cases) {
		Decoded d = decode(c.file);
		ASSERT_EQ(d.status, 0) << c.name << ": " << d.error;
		ASSERT_EQ(d.damage.size(), c.count) << c.name;
		EXPECT_EQ(d.damage.empty() ? "" : damage_text(d.damage[0]), c.first) << c.name;
		Bytes want = disk;
		for (const DamagedSector &s : d.damage) {
			EXPECT_EQ(s.why, DAMAGE_MISSING) << c.name << ": " << damage_text(s);
			std::fill_n(want.begin() + static_cast<std::ptrdiff_t>(
							   raw_sector_offset(s.cylinder, s.head, s.sector)),
				    SECTOR_BYTES, 0);
		}
		EXPECT_TRUE(d.raw == want) << c.name;
	}
}

} // namespace
