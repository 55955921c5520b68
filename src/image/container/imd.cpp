// ImageDisk (IMD), the sector-level format of Dave Dunfield's imaging
// tool: an ASCII header line and comment ended by 0x1A, then the tracks in
// the order they were read, each with its sector numbering and one record
// per sector telling whether and how its data was read.
#include "image/container/container.hpp"
#include "image/container/sector_grid.hpp"

#include <algorithm>
#include <array>
#include <memory>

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

// The disk seen so far: its sectors, and how far its tracks reach.
struct ImdDisk {
	SectorGrid grid;
	int cylinders = 0;
	int heads = 0;
};

// Reads a track header and its maps at at; returns the bytes taken, or 0
// with error set.
std::size_t read_track_header(std::span<const std::uint8_t> file, std::size_t at, TrackHeader &t,
			      std::string &error)
{
	if (file.size() - at < TRACK_HEADER_BYTES) {
		error = "IMD file truncated in a track header";
		return 0;
	}
	std::span<const std::uint8_t> h = file.subspan(at, TRACK_HEADER_BYTES);
	t.mode = h[MODE_AT];
	t.cylinder = h[CYLINDER_AT];
	t.head = h[HEAD_AT] & HEAD_MASK;
	t.size_code = h[SIZE_CODE_AT];
	std::size_t count = h[COUNT_AT];
	std::size_t cylinder_map = (h[HEAD_AT] & CYLINDER_MAP_FLAG) != 0 ? count : 0;
	std::size_t head_map = (h[HEAD_AT] & HEAD_MAP_FLAG) != 0 ? count : 0;
	std::size_t maps_at = at + TRACK_HEADER_BYTES;
	if (file.size() - maps_at < count + cylinder_map + head_map) {
		if (t.cylinder >= DISK_CYLINDERS) // passed over: see skip_track
			return file.size() - at;
		error = place(t.cylinder, t.head) + ": IMD file truncated in the sector maps";
		return 0;
	}
	t.numbers = file.subspan(maps_at, count);
	t.cylinders = file.subspan(maps_at + count, cylinder_map);
	t.heads = file.subspan(maps_at + count + cylinder_map, head_map);
	return TRACK_HEADER_BYTES + count + cylinder_map + head_map;
}

// Files a sector record (its type and its data or fill byte) under the
// track it belongs to.
void take_record(SectorGrid &grid, const TrackHeader &t, std::size_t i, std::uint8_t type,
		 std::span<const std::uint8_t> data)
{
	TrackSlot &track = track_slot(grid, t.cylinder, t.head);
	int sector = t.numbers[i];
	int id_cylinder = t.cylinders.empty() ? t.cylinder : t.cylinders[i];
	int id_head = t.heads.empty() ? t.head : t.heads[i];
	if (!sector_belongs(track, t.cylinder, t.head, id_cylinder, id_head, sector))
		return;
	if (type == RECORD_UNAVAILABLE) {
		note_bad_copy(track, sector, SECTOR_UNAVAILABLE);
	} else if (t.size_code != SECTOR_SIZE_CODE) {
		note_bad_copy(track, sector, SECTOR_WRONG_SIZE, t.size_code);
	} else {
		std::array<std::uint8_t, SECTOR_BYTES> filled;
		filled.fill(data[0]);
		std::span<const std::uint8_t, SECTOR_BYTES> bytes =
			record_is_compressed(type) ? std::span<const std::uint8_t, SECTOR_BYTES>(filled)
						   : data.first<SECTOR_BYTES>();
		if (type >= FIRST_ERROR_RECORD)
			note_bad_data(grid, t.cylinder, t.head, sector, SECTOR_DATA_ERROR, bytes);
		else
			note_good_copy(grid, t.cylinder, t.head, sector, bytes);
	}
}

// The bytes of the sector record at at, its type byte and its data, or 0
// with why set when its type is unknown or the file ends within it.
std::size_t record_bytes(std::span<const std::uint8_t> file, std::size_t at, std::size_t sector_bytes,
			 std::string &why)
{
	if (at >= file.size()) {
		why = "IMD file truncated in the sector data";
		return 0;
	}
	std::uint8_t type = file[at];
	if (type > LAST_RECORD) {
		why = "unknown IMD sector record type " + std::to_string(type);
		return 0;
	}
	std::size_t data_bytes = record_data_bytes(type, sector_bytes);
	if (file.size() - (at + 1) < data_bytes) {
		why = "IMD file truncated in the sector data";
		return 0;
	}
	return 1 + data_bytes;
}

// The bytes of the sector records of a track from at on, or 0 when one of
// them cannot be read.
std::size_t records_bytes(std::span<const std::uint8_t> file, std::size_t at, const TrackHeader &t)
{
	std::size_t sector_bytes = SIZE_CODE_UNIT << t.size_code;
	std::size_t taken = 0;
	std::string why;
	for (std::size_t i = 0; i < t.numbers.size(); i++) {
		std::size_t bytes = record_bytes(file, at + taken, sector_bytes, why);
		if (bytes == 0)
			return 0;
		taken += bytes;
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

// Reads one track at at into the disk; returns the bytes taken, or 0 with
// error set.
std::size_t read_track(std::span<const std::uint8_t> file, std::size_t at, ImdDisk &disk, std::string &error)
{
	TrackHeader t;
	std::size_t taken = read_track_header(file, at, t, error);
	if (taken == 0)
		return 0;
	disk.cylinders = std::max(disk.cylinders, t.cylinder + 1);
	disk.heads = std::max(disk.heads, t.head + 1);
	if (t.cylinder >= DISK_CYLINDERS)
		return skip_track(file, at, t, taken);
	if (t.head >= DISK_HEADS) {
		error = "cylinder " + std::to_string(t.cylinder) + ": IMD head " + std::to_string(t.head) +
			" is not 0 or 1";
		return 0;
	}
	if (t.size_code > LARGEST_SIZE_CODE) {
		error = place(t.cylinder, t.head) + ": unsupported IMD sector size code " +
			std::to_string(t.size_code);
		return 0;
	}
	TrackSlot &track = track_slot(disk.grid, t.cylinder, t.head);
	track.present = true;
	// A track in another encoding holds no sector of this disk, whatever
	// its records say.
	bool usable = t.mode >= FIRST_MFM_MODE && t.mode <= LAST_MODE;
	if (t.mode > LAST_MODE)
		note_track_problem(track, "unknown IMD track mode " + std::to_string(t.mode));
	else if (t.mode < FIRST_MFM_MODE)
		note_track_problem(track, "FM track encoding is not supported (only MFM)");

	std::size_t sector_bytes = SIZE_CODE_UNIT << t.size_code;
	for (std::size_t i = 0; i < t.numbers.size(); i++) {
		std::string why;
		std::size_t bytes = record_bytes(file, at + taken, sector_bytes, why);
		if (bytes == 0) {
			error = place(t.cylinder, t.head, t.numbers[i]) + ": " + why;
			return 0;
		}
		if (usable)
			take_record(disk.grid, t, i, file[at + taken],
				    file.subspan(at + taken + 1, bytes - 1));
		taken += bytes;
	}
	return taken;
}

} // namespace

int decode_imd(std::span<const std::uint8_t> file, std::span<std::uint8_t> raw, DiskDamage &damage,
	       std::string &error)
{
	const std::uint8_t *comment_end = std::find(file.data(), file.data() + file.size(), COMMENT_END);
	if (comment_end == file.data() + file.size()) {
		error = "IMD file truncated in its comment (no 0x1A after it)";
		return 1;
	}
	auto disk = std::make_unique<ImdDisk>();
	disk->grid.raw = raw;
	for (std::size_t at = static_cast<std::size_t>(comment_end - file.data()) + 1; at < file.size();) {
		std::size_t taken = read_track(file, at, *disk, error);
		if (taken == 0)
			return 1;
		at += taken;
	}
	if (disk->cylinders < DISK_CYLINDERS) {
		error = "IMD file has " + std::to_string(disk->cylinders) + " cylinders, fewer than 80";
		return 1;
	}
	if (disk->heads < DISK_HEADS) {
		error = "IMD file has " + std::to_string(disk->heads) + " head, fewer than 2";
		return 1;
	}
	collect_damage(disk->grid, damage);
	return 0;
}
