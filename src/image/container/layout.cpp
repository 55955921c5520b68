#include "image/container/layout.hpp"

#include <algorithm>
#include <memory>
#include <span>

namespace {

// What the copies of one sector come to.  The order of the unusable
// states is that of CopyState; the final verdicts follow.
enum Verdict : std::uint8_t {
	VERDICT_MISSING,
	VERDICT_ID_CRC,
	VERDICT_NO_DATA,
	VERDICT_WRONG_SIZE,
	VERDICT_UNAVAILABLE,
	VERDICT_DATA_CRC,
	VERDICT_DATA_ERROR,
	VERDICT_WEAK,    // only good copies with weak cells
	VERDICT_DIFFERS, // good copies with different contents
	VERDICT_GOOD,
};

// The verdict of a sector whose copy read furthest got as far as a state.
// A good copy comes to this only with weak cells.
constexpr Verdict COPY_VERDICT[] = {
	VERDICT_ID_CRC,      // COPY_ID_CRC
	VERDICT_NO_DATA,     // COPY_NO_DATA
	VERDICT_WRONG_SIZE,  // COPY_WRONG_SIZE
	VERDICT_UNAVAILABLE, // COPY_UNAVAILABLE
	VERDICT_DATA_CRC,    // COPY_DATA_CRC
	VERDICT_DATA_ERROR,  // COPY_DATA_ERROR
	VERDICT_WEAK,        // COPY_GOOD
};
static_assert(std::size(COPY_VERDICT) == COPY_GOOD + 1, "a verdict for every copy state");

// Three copies read with errors outvote one another byte by byte; two
// cannot, and the first as read is as good as the second.
constexpr std::size_t MAJORITY_COPIES = 3;

// The copies that belong to one sector of the disk, in the order read.
struct SectorCopies {
	std::vector<const SectorCopy *> copies;
};

struct TrackCopies {
	bool held = false;
	std::string problem; // the first thing wrong with the track as a whole
	std::array<SectorCopies, TRACK_SECTORS> sectors;
};

using DiskCopies = std::array<TrackCopies, DISK_TRACKS>;

bool on_disk(int cylinder, int head)
{
	return cylinder >= 0 && cylinder < DISK_CYLINDERS && head >= 0 && head < DISK_HEADS;
}

TrackCopies &track_of(DiskCopies &disk, int cylinder, int head)
{
	return disk[static_cast<std::size_t>(DISK_HEADS * cylinder + head)];
}

void note_problem(TrackCopies &track, const std::string &what)
{
	if (track.problem.empty())
		track.problem = what;
}

bool sector_number_fits(int sector)
{
	return sector >= FIRST_SECTOR && sector < FIRST_SECTOR + TRACK_SECTORS;
}

// Files a copy under the sector of the track it was read from.  A copy
// whose ID names another track or no sector of nine is no copy of this
// track's sectors, and the track gets a problem; an ID that failed its CRC
// names nothing for certain, but a sector never found is better explained
// by a bad ID than by nothing.
void file_copy(DiskCopies &disk, const SectorCopy &c)
{
	TrackCopies &track = track_of(disk, c.track_cylinder, c.track_head);
	if (c.state != COPY_ID_CRC) {
		if (!sector_number_fits(c.sector)) {
			note_problem(track,
				     "unexpected sector " + std::to_string(c.sector) + " (not 1 to 9)");
			return;
		}
		if (c.cylinder != c.track_cylinder || c.head != c.track_head) {
			note_problem(track, "sector " + std::to_string(c.sector) + " has the ID of " +
						    place(c.cylinder, c.head));
			return;
		}
	} else if (!sector_number_fits(c.sector)) {
		return;
	}
	track.sectors[static_cast<std::size_t>(c.sector - FIRST_SECTOR)].copies.push_back(&c);
}

bool has_bytes(const SectorCopy &c)
{
	return c.state >= COPY_DATA_CRC;
}

bool sound(const SectorCopy &c)
{
	return c.state == COPY_GOOD && !c.weak;
}

// Byte by byte the value most copies hold; of values held as often, the
// one the earliest copy holds.
void majority(std::span<const SectorCopy *const> copies, std::span<std::uint8_t, SECTOR_BYTES> out)
{
	for (std::size_t i = 0; i < SECTOR_BYTES; i++) {
		std::array<std::uint16_t, 256> votes{};
		for (const SectorCopy *c : copies)
			votes[c->bytes[i]]++;
		std::uint8_t best = copies[0]->bytes[i];
		for (const SectorCopy *c : copies)
			if (votes[c->bytes[i]] > votes[best])
				best = c->bytes[i];
		out[i] = best;
	}
}

struct SectorResult {
	Verdict verdict;
	int size_code; // of a VERDICT_WRONG_SIZE copy
};

// The verdict on a sector's copies, and its bytes in out (left alone
// where there are none).
SectorResult judge(const SectorCopies &s, std::span<std::uint8_t, SECTOR_BYTES> out)
{
	const SectorCopy *first_good = nullptr;
	for (const SectorCopy *c : s.copies) {
		if (!sound(*c))
			continue;
		if (first_good == nullptr) {
			first_good = c;
			std::copy(c->bytes.begin(), c->bytes.end(), out.begin());
		} else if (c->bytes != first_good->bytes) {
			return {VERDICT_DIFFERS, SECTOR_SIZE_CODE};
		}
	}
	if (first_good != nullptr)
		return {VERDICT_GOOD, SECTOR_SIZE_CODE};
	for (const SectorCopy *c : s.copies) {
		if (c->state == COPY_GOOD) { // so weak
			std::copy(c->bytes.begin(), c->bytes.end(), out.begin());
			return {VERDICT_WEAK, SECTOR_SIZE_CODE};
		}
	}
	std::vector<const SectorCopy *> read;
	SectorResult best{VERDICT_MISSING, SECTOR_SIZE_CODE};
	for (const SectorCopy *c : s.copies) {
		if (has_bytes(*c))
			read.push_back(c);
		Verdict v = COPY_VERDICT[c->state];
		if (v > best.verdict)
			best = {v, c->size_code};
	}
	if (read.size() >= MAJORITY_COPIES)
		majority(read, out);
	else if (!read.empty())
		std::copy(read[0]->bytes.begin(), read[0]->bytes.end(), out.begin());
	return best;
}

std::string verdict_reason(SectorResult r)
{
	switch (r.verdict) {
	case VERDICT_MISSING:
		return "missing";
	case VERDICT_ID_CRC:
		return "ID CRC error";
	case VERDICT_NO_DATA:
		return "no data after its ID";
	case VERDICT_WRONG_SIZE:
		if (r.size_code > LARGEST_SIZE_CODE || r.size_code < 0)
			return "size code " + std::to_string(r.size_code) + ", not 512 bytes";
		return std::to_string(SIZE_CODE_UNIT << r.size_code) + " bytes, not 512";
	case VERDICT_UNAVAILABLE:
		return "data unavailable";
	case VERDICT_DATA_CRC:
		return "data CRC error";
	case VERDICT_DATA_ERROR:
		return "data error";
	case VERDICT_WEAK:
		return "weak bits";
	case VERDICT_DIFFERS:
		return "two copies with different contents";
	case VERDICT_GOOD:
		break;
	}
	return "";
}

SectorDamage damage_class(Verdict v)
{
	switch (v) {
	case VERDICT_DATA_CRC:
	case VERDICT_DATA_ERROR:
	case VERDICT_WEAK:
	case VERDICT_DIFFERS:
		return DAMAGE_CRC_ERROR;
	case VERDICT_UNAVAILABLE:
		return DAMAGE_UNAVAILABLE;
	default:
		return DAMAGE_MISSING;
	}
}

void lay_out_track(const TrackCopies &track, int cylinder, int head, DiskLayout &out)
{
	for (int s = FIRST_SECTOR; s < FIRST_SECTOR + TRACK_SECTORS; s++) {
		std::span<std::uint8_t, SECTOR_BYTES> bytes =
			std::span(out.raw)
				.subspan(raw_sector_offset(cylinder, head, s))
				.first<SECTOR_BYTES>();
		SectorResult r{VERDICT_MISSING, SECTOR_SIZE_CODE};
		if (track.held)
			r = judge(track.sectors[static_cast<std::size_t>(s - FIRST_SECTOR)], bytes);
		if (r.verdict == VERDICT_GOOD)
			continue;
		DamagedSector d{cylinder, head, s, damage_class(r.verdict), false, verdict_reason(r)};
		// A track that is not there, or that holds what is not its own,
		// explains its missing sectors better than each sector could.
		if (!track.held || !track.problem.empty()) {
			d.whole_track = true;
			d.reason = track.held ? track.problem : "track missing";
		}
		out.damage.push_back(d);
	}
}

} // namespace

SectorCopy copy_without_data(int track_cylinder, int track_head, int cylinder, int head, int sector,
			     int size_code, CopyState state, int copy)
{
	return SectorCopy{track_cylinder, track_head, cylinder, head, sector,
			  size_code,      state,      false,    copy, {}};
}

std::string place(int cylinder, int head)
{
	return "cylinder " + std::to_string(cylinder) + " head " + std::to_string(head);
}

std::string place(int cylinder, int head, int sector)
{
	return place(cylinder, head) + " sector " + std::to_string(sector);
}

std::string damage_text(const DamagedSector &d)
{
	if (d.whole_track)
		return place(d.cylinder, d.head) + ": " + d.reason;
	return place(d.cylinder, d.head, d.sector) + ": " + d.reason;
}

DiskLayout lay_out(const ContainerRead &read)
{
	auto disk = std::make_unique<DiskCopies>();
	for (const HeldTrack &t : read.tracks) {
		if (!on_disk(t.cylinder, t.head))
			continue;
		TrackCopies &track = track_of(*disk, t.cylinder, t.head);
		track.held = true;
		if (!t.problem.empty())
			note_problem(track, t.problem);
	}
	for (const SectorCopy &c : read.copies)
		if (on_disk(c.track_cylinder, c.track_head))
			file_copy(*disk, c);
	DiskLayout out;
	out.raw.assign(FULL_DISK_BYTES, 0);
	for (int c = 0; c < DISK_CYLINDERS; c++)
		for (int h = 0; h < DISK_HEADS; h++)
			lay_out_track(track_of(*disk, c, h), c, h, out);
	return out;
}

bool any_sector_found(const ContainerRead &read)
{
	return std::any_of(read.copies.begin(), read.copies.end(), has_bytes);
}
