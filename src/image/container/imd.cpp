// ImageDisk (IMD), the sector-level format of Dave Dunfield's imaging
// tool: an ASCII header line and comment ended by 0x1A, then the tracks in
// the order they were read, each with its sector numbering and one record
// per sector telling whether and how its data was read.
#include "image/container/container.hpp"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint8_t COMMENT_END = 0x1A;

// A track header: mode, cylinder, head, sector count, size code.
constexpr std::size_t TRACK_HEADER_BYTES = 5;
constexpr std::size_t MODE_AT = 0;
constexpr std::size_t CYLINDER_AT = 1;
constexpr std::size_t HEAD_AT = 2;
constexpr std::size_t COUNT_AT = 3;
constexpr std::size_t SIZE_CODE_AT = 4;
// The head byte also tells which optional maps follow the numbering map:
// the cylinder and the head each sector's ID names, one byte per sector.
constexpr std::uint8_t CYLINDER_MAP_FLAG = 0x80;
constexpr std::uint8_t HEAD_MAP_FLAG = 0x40;
constexpr std::uint8_t HEAD_MASK = 0x3F;

// Modes 0 to 2 are FM, 3 to 5 MFM, at 500, 300 and 250 kbit/s.  The data
// rate only says how the disk was read: an MFM sector is the same bytes.
constexpr std::uint8_t FIRST_MFM_MODE = 3;
constexpr std::uint8_t LAST_MODE = 5;

// Sector records: 0 data unavailable; then in pairs, normal data and a
// compressed sector (one byte filling it): 1-2 plain, 3-4 with the
// deleted-data mark, 5-6 read with a data error, 7-8 deleted with an error.
constexpr std::uint8_t RECORD_UNAVAILABLE = 0;
constexpr std::uint8_t FIRST_ERROR_RECORD = 5;
constexpr std::uint8_t LAST_RECORD = 8;

// An ImageDisk file holds a track once, nine records for this disk; a
// file may repeat a track or list more records, and every record is
// another copy.  But a compressed record is two bytes of the file and a
// copy is more than 512 bytes of memory: so that a file of nothing else
// cannot take gigabytes, the copies of a track are kept to the records of
// four readings of it, and those past them are passed over.
constexpr std::size_t MAX_TRACK_COPIES = 4 * TRACK_SECTORS;
using TrackCopyCounts = std::array<std::size_t, DISK_TRACKS>;

bool record_is_compressed(std::uint8_t type)
{
	return type != RECORD_UNAVAILABLE && type % 2 == 0;
}

// The bytes of data after a record's type byte.
std::size_t record_data_bytes(std::uint8_t type, std::size_t sector_bytes)
{
	if (type == RECORD_UNAVAILABLE)
		return 0;
	return record_is_compressed(type) ? 1 : sector_bytes;
}

struct TrackHeader {
	int mode;
	int cylinder;
	int head;
	int size_code;
	std::span<const std::uint8_t> numbers;   // the sector numbering map
	std::span<const std::uint8_t> cylinders; // the IDs' cylinders, or empty
	std::span<const std::uint8_t> heads;     // the IDs' heads, or empty
};

// How far a track was read: the bytes it took, or none when the file ends
// within it, or a reason the file cannot be read on.
struct Taken {
	std::size_t bytes;
	bool file_ends;
};

constexpr Taken FILE_ENDS{0, true};

// Reads a track header and its maps at at; returns the bytes taken, or
// FILE_ENDS when the file ends within them.
Taken read_track_header(std::span<const std::uint8_t> file, std::size_t at, TrackHeader &t)
{
	if (file.size() - at < TRACK_HEADER_BYTES)
		return FILE_ENDS;
	std::span<const std::uint8_t> h = file.subspan(at, TRACK_HEADER_BYTES);
	t.mode = h[MODE_AT];
	t.cylinder = h[CYLINDER_AT];
	t.head = h[HEAD_AT] & HEAD_MASK;
	t.size_code = h[SIZE_CODE_AT];
	std::size_t count = h[COUNT_AT];
	std::size_t cylinder_map = (h[HEAD_AT] & CYLINDER_MAP_FLAG) != 0 ? count : 0;
	std::size_t head_map = (h[HEAD_AT] & HEAD_MAP_FLAG) != 0 ? count : 0;
	std::size_t maps_at = at + TRACK_HEADER_BYTES;
	if (file.size() - maps_at < count + cylinder_map + head_map)
		return FILE_ENDS;
	t.numbers = file.subspan(maps_at, count);
	t.cylinders = file.subspan(maps_at + count, cylinder_map);
	t.heads = file.subspan(maps_at + count + cylinder_map, head_map);
	return {TRACK_HEADER_BYTES + count + cylinder_map + head_map, false};
}

// A sector record (its type and its data or fill byte) as a copy of the
// sector its ID names; copy counts the records of the file.
SectorCopy record_copy(const TrackHeader &t, std::size_t i, std::uint8_t type,
		       std::span<const std::uint8_t> data, int copy)
{
	int id_cylinder = t.cylinders.empty() ? t.cylinder : t.cylinders[i];
	int id_head = t.heads.empty() ? t.head : t.heads[i];
	SectorCopy c = copy_without_data(t.cylinder, t.head, id_cylinder, id_head, t.numbers[i], t.size_code,
					 COPY_GOOD, copy);
	if (type == RECORD_UNAVAILABLE) {
		c.state = COPY_UNAVAILABLE;
	} else if (t.size_code != SECTOR_SIZE_CODE) {
		c.state = COPY_WRONG_SIZE;
	} else {
		if (record_is_compressed(type))
			c.bytes.fill(data[0]);
		else
			std::copy_n(data.begin(), SECTOR_BYTES, c.bytes.begin());
		c.state = type >= FIRST_ERROR_RECORD ? COPY_DATA_ERROR : COPY_GOOD;
	}
	return c;
}

// The bytes of the sector record at at, its type byte and its data; or
// FILE_ENDS, or 0 bytes when its type is unknown.
Taken record_bytes(std::span<const std::uint8_t> file, std::size_t at, std::size_t sector_bytes)
{
	if (at >= file.size())
		return FILE_ENDS;
	std::uint8_t type = file[at];
	if (type > LAST_RECORD)
		return {0, false};
	std::size_t data_bytes = record_data_bytes(type, sector_bytes);
	if (file.size() - (at + 1) < data_bytes)
		return FILE_ENDS;
	return {1 + data_bytes, false};
}

// The bytes of the sector records of a track from at on, or 0 when one of
// them cannot be read.
std::size_t records_bytes(std::span<const std::uint8_t> file, std::size_t at, const TrackHeader &t)
{
	std::size_t sector_bytes = SIZE_CODE_UNIT << t.size_code;
	std::size_t taken = 0;
	for (std::size_t i = 0; i < t.numbers.size(); i++) {
		Taken record = record_bytes(file, at + taken, sector_bytes);
		if (record.bytes == 0)
			return 0;
		taken += record.bytes;
	}
	return taken;
}

// Cylinders past the last, which some imaging tools add, are passed over
// before anything of them is judged: a track there whose length cannot be
// told (a size code past 6, the file ending within it) ends the file.
std::size_t skip_track(std::span<const std::uint8_t> file, std::size_t at, const TrackHeader &t,
		       std::size_t header)
{
	std::size_t records = 0;
	if (t.size_code <= LARGEST_SIZE_CODE)
		records = records_bytes(file, at + header, t);
	return records != 0 || t.numbers.empty() ? header + records : file.size() - at;
}

// Reads one track at at; returns the bytes taken (FILE_ENDS when the file
// ends within it, after the records it holds), or the reason the file
// cannot be read on.
Result<Taken> read_track(std::span<const std::uint8_t> file, std::size_t at, ContainerRead &read,
			 TrackCopyCounts &kept)
{
	TrackHeader t;
	Taken taken = read_track_header(file, at, t);
	if (taken.file_ends)
		return taken;
	if (t.cylinder >= DISK_CYLINDERS)
		return Taken{skip_track(file, at, t, taken.bytes), false};
	if (t.head >= DISK_HEADS)
		return Refusal{"cylinder " + std::to_string(t.cylinder) + ": IMD head " +
			       std::to_string(t.head) + " is not 0 or 1"};
	if (t.size_code > LARGEST_SIZE_CODE)
		return Refusal{place(t.cylinder, t.head) + ": unsupported IMD sector size code " +
			       std::to_string(t.size_code)};
	// A track in another encoding holds no sector of this disk, whatever
	// its records say.
	bool usable = t.mode >= FIRST_MFM_MODE && t.mode <= LAST_MODE;
	std::string problem;
	if (t.mode > LAST_MODE)
		problem = "unknown IMD track mode " + std::to_string(t.mode);
	else if (t.mode < FIRST_MFM_MODE)
		problem = "FM track encoding is not supported (only MFM)";
	read.tracks.push_back({t.cylinder, t.head, problem});
	std::size_t &track_copies = kept[static_cast<std::size_t>(DISK_HEADS * t.cylinder + t.head)];

	std::size_t sector_bytes = SIZE_CODE_UNIT << t.size_code;
	for (std::size_t i = 0; i < t.numbers.size(); i++) {
		std::size_t record_at = at + taken.bytes;
		Taken record = record_bytes(file, record_at, sector_bytes);
		if (record.file_ends)
			return FILE_ENDS;
		if (record.bytes == 0)
			return Refusal{place(t.cylinder, t.head, t.numbers[i]) +
				       ": unknown IMD sector record type " + std::to_string(file[record_at])};
		if (usable && track_copies < MAX_TRACK_COPIES) {
			track_copies++;
			read.copies.push_back(record_copy(t, i, file[record_at],
							  file.subspan(record_at + 1, record.bytes - 1),
							  static_cast<int>(read.copies.size())));
		}
		taken.bytes += record.bytes;
	}
	return taken;
}

} // namespace

Result<ContainerRead> read_imd(std::span<const std::uint8_t> file, const RunEach &)
{
	const std::uint8_t *comment_end = std::find(file.data(), file.data() + file.size(), COMMENT_END);
	if (comment_end == file.data() + file.size())
		return Refusal{"IMD file truncated in its comment (no 0x1A after it)"};
	ContainerRead read;
	TrackCopyCounts kept{};
	// A file cut short holds the tracks before the cut, and the records
	// of the one it cuts that are whole.
	for (std::size_t at = static_cast<std::size_t>(comment_end - file.data()) + 1; at < file.size();) {
		Result<Taken> taken = read_track(file, at, read, kept);
		if (!taken.ok())
			return Refusal{taken.reason()};
		if (taken.value().file_ends)
			break;
		at += taken.value().bytes;
	}
	return read;
}
