// The layout rule stated again in the plainest terms: every sector of the
// disk looked at on its own, its copies gathered from the whole list each
// time.
#include "layout_reference.hpp"

#include <algorithm>

namespace {

constexpr int CYLINDERS = 80;
constexpr int HEADS = 2;
constexpr int SECTORS = 9;
constexpr std::size_t SECTOR = 512;

bool on_disk(int cylinder, int head)
{
	return cylinder >= 0 && cylinder < CYLINDERS && head >= 0 && head < HEADS;
}

bool one_of_nine(int sector)
{
	return sector >= 1 && sector <= SECTORS;
}

std::string place(int cylinder, int head)
{
	return "cylinder " + std::to_string(cylinder) + " head " + std::to_string(head);
}

// The first thing wrong with a held track as a whole: what the decoder
// said of the track, else the first copy read from it that is not one of
// its sectors (a copy whose ID failed its CRC names nothing for certain).
std::string track_problem(const std::vector<RefCopy> &copies, const std::vector<RefTrack> &tracks, int c,
			  int h)
{
	for (const RefTrack &t : tracks)
		if (t.cylinder == c && t.head == h && !t.problem.empty())
			return t.problem;
	for (const RefCopy &k : copies) {
		if (k.track_cylinder != c || k.track_head != h || k.state == REF_ID_CRC)
			continue;
		if (!one_of_nine(k.sector))
			return "unexpected sector " + std::to_string(k.sector) + " (not 1 to 9)";
		if (k.cylinder != c || k.head != h)
			return "sector " + std::to_string(k.sector) + " has the ID of " +
			       place(k.cylinder, k.head);
	}
	return "";
}

// The copies of sector s read from track c, h: those whose ID names it,
// and those whose ID failed its CRC but gives its number.
std::vector<const RefCopy *> copies_of(const std::vector<RefCopy> &copies, int c, int h, int s)
{
	std::vector<const RefCopy *> of;
	for (const RefCopy &k : copies)
		if (k.track_cylinder == c && k.track_head == h && k.sector == s &&
		    (k.state == REF_ID_CRC || (k.cylinder == c && k.head == h)))
			of.push_back(&k);
	return of;
}

std::string state_reason(const RefCopy &k)
{
	switch (k.state) {
	case REF_ID_CRC:
		return "ID CRC error";
	case REF_NO_DATA:
		return "no data after its ID";
	case REF_WRONG_SIZE:
		if (k.size_code >= 0 && k.size_code <= 6)
			return std::to_string(128 << k.size_code) + " bytes, not 512";
		return "size code " + std::to_string(k.size_code) + ", not 512 bytes";
	case REF_UNAVAILABLE:
		return "data unavailable";
	case REF_DATA_CRC:
		return "data CRC error";
	case REF_DATA_ERROR:
		return "data error";
	case REF_GOOD:
		break;
	}
	return "";
}

// Byte by byte, the value most copies hold; between values held by as
// many copies, the one of the copy read first.
std::array<std::uint8_t, SECTOR> majority(const std::vector<const RefCopy *> &read)
{
	std::array<std::uint8_t, SECTOR> out{};
	for (std::size_t i = 0; i < SECTOR; i++) {
		int best_votes = 0;
		for (const RefCopy *k : read) {
			int votes = 0;
			for (const RefCopy *other : read)
				votes += other->bytes[i] == k->bytes[i];
			if (votes > best_votes) {
				best_votes = votes;
				out[i] = k->bytes[i];
			}
		}
	}
	return out;
}

struct Verdict {
	bool good;
	RefDamageKind kind;
	std::string reason;
	std::array<std::uint8_t, SECTOR> bytes;
};

Verdict judge(const std::vector<const RefCopy *> &copies)
{
	Verdict v{false, REF_ZEROS, "missing", {}};
	std::vector<const RefCopy *> sound, weak, read;
	for (const RefCopy *k : copies) {
		if (k->state == REF_GOOD)
			(k->weak ? weak : sound).push_back(k);
		else if (k->state == REF_DATA_CRC || k->state == REF_DATA_ERROR)
			read.push_back(k);
	}
	if (!sound.empty()) {
		v.bytes = sound[0]->bytes;
		v.good = std::all_of(sound.begin(), sound.end(),
				     [&](const RefCopy *k) { return k->bytes == sound[0]->bytes; });
		v.kind = REF_BYTES_KEPT;
		v.reason = v.good ? "" : "two copies with different contents";
		return v;
	}
	if (!weak.empty()) {
		v.bytes = weak[0]->bytes;
		v.kind = REF_BYTES_KEPT;
		v.reason = "weak bits";
		return v;
	}
	// The copy read furthest gives the reason; the first of them if
	// several got as far.
	const RefCopy *furthest = nullptr;
	for (const RefCopy *k : copies)
		if (furthest == nullptr || k->state > furthest->state)
			furthest = k;
	if (furthest != nullptr) {
		v.reason = state_reason(*furthest);
		v.kind = furthest->state >= REF_DATA_CRC      ? REF_BYTES_KEPT
			 : furthest->state == REF_UNAVAILABLE ? REF_UNREADABLE
							      : REF_ZEROS;
	}
	if (read.size() >= 3)
		v.bytes = majority(read);
	else if (!read.empty())
		v.bytes = read[0]->bytes;
	return v;
}

} // namespace

RefLayout expected_layout(const std::vector<RefCopy> &copies, const std::vector<RefTrack> &tracks)
{
	RefLayout out;
	out.raw.assign(std::size_t{CYLINDERS} * HEADS * SECTORS * SECTOR, 0);
	for (int c = 0; c < CYLINDERS; c++) {
		for (int h = 0; h < HEADS; h++) {
			bool held = std::any_of(tracks.begin(), tracks.end(), [&](const RefTrack &t) {
				return on_disk(t.cylinder, t.head) && t.cylinder == c && t.head == h;
			});
			std::string problem = held ? track_problem(copies, tracks, c, h) : "track missing";
			for (int s = 1; s <= SECTORS; s++) {
				Verdict v{false, REF_ZEROS, "", {}};
				if (held)
					v = judge(copies_of(copies, c, h, s));
				if (v.good || held)
					std::copy(v.bytes.begin(), v.bytes.end(),
						  out.raw.begin() +
							  static_cast<std::ptrdiff_t>(
								  ((2 * c + h) * SECTORS + s - 1) * SECTOR));
				if (v.good)
					continue;
				bool whole = !problem.empty();
				out.damage.push_back({c, h, s, v.kind, whole, whole ? problem : v.reason});
			}
		}
	}
	return out;
}
