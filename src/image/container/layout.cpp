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

// Where a copy belongs on its track: under one of its sectors (0 to 8),
// nowhere, or nowhere but as the track's problem.  A copy whose ID names
// another track or no sector of nine is no copy of this track's sectors,
// and the track gets a problem; an ID that failed its CRC names nothing
// for certain, but a sector never found is better explained by a bad ID
// than by nothing.
constexpr int FILED_NOWHERE = -1;
constexpr int TRACK_PROBLEM = -2;

int slot_of(const SectorCopy &c, int track_cylinder, int track_head)
{
	if (c.state == COPY_ID_CRC)
		return sector_number_fits(c.sector) ? c.sector - FIRST_SECTOR : FILED_NOWHERE;
	if (!sector_number_fits(c.sector) || c.cylinder != track_cylinder || c.head != track_head)
		return TRACK_PROBLEM;
	return c.sector - FIRST_SECTOR;
}

int slot_of(const SectorCopy &c)
{
	return slot_of(c, c.track_cylinder, c.track_head);
}

std::string problem_of(const SectorCopy &c)
{
	if (!sector_number_fits(c.sector))
		return "unexpected sector " + std::to_string(c.sector) + " (not 1 to 9)";
	return "sector " + std::to_string(c.sector) + " has the ID of " + place(c.cylinder, c.head);
}

// Files a copy under the sector of the track it was read from.
void file_copy(DiskCopies &disk, const SectorCopy &c)
{
	TrackCopies &track = track_of(disk, c.track_cylinder, c.track_head);
	int slot = slot_of(c);
	if (slot == TRACK_PROBLEM)
		note_problem(track, problem_of(c));
	else if (slot != FILED_NOWHERE)
		track.sectors[static_cast<std::size_t>(slot)].copies.push_back(&c);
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
		std::array<std::uint64_t, 256> votes{};
		for (const SectorCopy *c : copies)
			votes[c->bytes[i]] += c->repeats;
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
	std::uint64_t read_copies = 0; // counting those alike as many
	SectorResult best{VERDICT_MISSING, SECTOR_SIZE_CODE};
	for (const SectorCopy *c : s.copies) {
		if (has_bytes(*c)) {
			read.push_back(c);
			read_copies += c->repeats;
		}
		Verdict v = COPY_VERDICT[c->state];
		if (v > best.verdict)
			best = {v, c->size_code};
	}
	if (read_copies >= MAJORITY_COPIES)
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
	return SectorCopy{track_cylinder, track_head, cylinder, head, sector, size_code,
			  state,          false,      copy,     {},   1};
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

bool track_reads_clean(std::span<const SectorCopy> copies, int cylinder, int head)
{
	if (!on_disk(cylinder, head))
		return false;
	TrackCopies track;
	for (const SectorCopy &c : copies) {
		int slot = slot_of(c, cylinder, head);
		if (slot == TRACK_PROBLEM)
			return false;
		if (slot != FILED_NOWHERE)
			track.sectors[static_cast<std::size_t>(slot)].copies.push_back(&c);
	}
	std::array<std::uint8_t, SECTOR_BYTES> bytes;
	return std::all_of(track.sectors.begin(), track.sectors.end(),
			   [&](const SectorCopies &s) { return judge(s, bytes).verdict == VERDICT_GOOD; });
}

bool any_sector_found(const ContainerRead &read)
{
	return read.kept.bytes || std::any_of(read.copies.begin(), read.copies.end(), has_bytes);
}

namespace {

// The copies kept of a sector before this one tell whether it still
// matters; returns the copy of which it is a repeat, or where it goes.
enum class Keep { DROP, ADD, REPEAT };

struct KeepVerdict {
	Keep keep;
	std::uint32_t repeat_of = 0;
};

KeepVerdict keep_verdict(const ContainerRead &read, const KeptSector &k, const SectorCopy &c)
{
	if (k.differs)
		return {Keep::DROP};
	if (sound(c)) {
		if (!k.sound)
			return {Keep::ADD};
		return {c.bytes != read.copies[k.sound_at].bytes ? Keep::ADD : Keep::DROP};
	}
	// Once there is a good copy, the rest are not looked at.
	if (k.sound || k.weak)
		return {Keep::DROP};
	if (c.state == COPY_GOOD)
		return {Keep::ADD};
	if (has_bytes(c)) {
		for (std::size_t i = 0; i < k.bad; i++) {
			const SectorCopy &b = read.copies[k.bad_at[i]];
			if (b.state == c.state && b.bytes == c.bytes)
				return {Keep::REPEAT, k.bad_at[i]};
		}
		// Past the distinct copies that vote, one read further
		// still gives the verdict.
		if (k.bad < MAX_BAD_COPIES || c.state > k.furthest)
			return {Keep::ADD};
		return {Keep::DROP};
	}
	return {c.state > k.furthest ? Keep::ADD : Keep::DROP};
}

void note_kept(KeptSector &k, const SectorCopy &c, std::uint32_t at)
{
	k.furthest = std::max<int>(k.furthest, c.state);
	if (sound(c)) {
		k.differs = k.sound;
		k.sound = true;
		if (!k.differs)
			k.sound_at = at;
	} else if (c.state == COPY_GOOD) {
		k.weak = true;
	} else if (has_bytes(c) && k.bad < MAX_BAD_COPIES) {
		k.bad_at[k.bad++] = at;
	}
}

} // namespace

void keep_copy(ContainerRead &read, const SectorCopy &copy)
{
	KeptCopies &kept = read.kept;
	kept.bytes = kept.bytes || has_bytes(copy);
	if (!on_disk(copy.track_cylinder, copy.track_head))
		return;
	int slot = slot_of(copy);
	if (slot == FILED_NOWHERE)
		return;
	std::size_t track = static_cast<std::size_t>(DISK_HEADS * copy.track_cylinder + copy.track_head);
	if (slot == TRACK_PROBLEM) {
		kept.problem.resize(DISK_TRACKS);
		if (!kept.problem[track]) {
			kept.problem[track] = true;
			read.copies.push_back(copy);
		}
		return;
	}
	kept.sectors.resize(DISK_SECTORS);
	KeptSector &k = kept.sectors[track * TRACK_SECTORS + static_cast<std::size_t>(slot)];
	KeepVerdict v = keep_verdict(read, k, copy);
	if (v.keep == Keep::REPEAT) {
		SectorCopy &first = read.copies[v.repeat_of];
		first.repeats += copy.repeats;
		return;
	}
	if (v.keep == Keep::DROP)
		return;
	note_kept(k, copy, static_cast<std::uint32_t>(read.copies.size()));
	read.copies.push_back(copy);
}
