// SuperCard Pro (SCP) flux files, which Greaseweazle and archivists keep as
// the master copy of a disk: not cells but the times between the flux
// transitions the drive head saw, for one or more turns of each track.
// The cells are recovered with a phase-locked loop and searched for
// sectors as in an HFE track; each turn is another copy of every sector,
// so a sector damaged in one turn is taken from another.
#include "image/container/container.hpp"
#include "image/container/flux_driver.hpp"
#include "image/container/flux_track.hpp"
#include "image/container/mfm_track.hpp"
#include "image/container/pll.hpp"
#include "image/little_endian.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// The header, 16 bytes: "SCP", version, disk type, number of revolutions,
// first and last track, flags, width of a flux value in bits (0: 16),
// heads (0 or 3: both, 1: side 0 only, 2: side 1 only), resolution (ticks
// of 25 ns times n + 1), and a checksum of the bytes from 0x10 on.  The
// version, disk type and flags do not change how the flux is read (the
// drive's speed, which the flags tell, shows in each revolution's index
// time), and the checksum is not needed: every sector carries its own CRC.
constexpr std::size_t REVOLUTIONS_AT = 5;
constexpr std::size_t FIRST_TRACK_AT = 6;
constexpr std::size_t LAST_TRACK_AT = 7;
constexpr std::size_t CELL_WIDTH_AT = 9;
constexpr std::size_t HEADS_AT = 10;
constexpr std::size_t RESOLUTION_AT = 11;
constexpr std::size_t HEADER_BYTES = 16;
constexpr std::uint8_t WIDTH_16 = 16;
constexpr std::uint8_t BOTH_HEADS = 0;
constexpr std::uint8_t BOTH_HEADS_NAMED = 3; // as some writers put it

// Then the little-endian offsets of the track headers, 0 for a track not
// there.  Only those of the first to the last track are read: a writer
// may put its first track header where the table's unused end would be.
constexpr std::size_t TRACK_TABLE_AT = HEADER_BYTES;
constexpr std::size_t TRACK_TABLE_ENTRIES = 168;
constexpr std::size_t OFFSET_BYTES = 4;

// A track header: "TRK", the track number (cylinder * 2 + head), then per
// revolution its index time, its number of flux values and the offset of
// its values from the track header.
constexpr char TRACK_SIGNATURE[] = "TRK";
constexpr std::size_t TRACK_SIGNATURE_BYTES = sizeof TRACK_SIGNATURE - 1;
constexpr std::size_t TRACK_NUMBER_AT = 3;
constexpr std::size_t REVOLUTIONS_LIST_AT = 4;
constexpr std::size_t REVOLUTION_BYTES = 12;
constexpr std::size_t INDEX_TIME_AT = 0;
constexpr std::size_t FLUX_COUNT_AT = 4;
constexpr std::size_t FLUX_OFFSET_AT = 8;

// A flux value is the big-endian time since the previous transition; a
// zero adds 65,536 ticks to the next value.
constexpr std::size_t FLUX_BYTES = 2;
constexpr std::int64_t FLUX_OVERFLOW = 65536;

// A flux tick lasts 25 ns, times the header's resolution + 1.
constexpr double TICK_NS = 25;

// Why the file cannot be read, from its header; or nothing.
std::optional<std::string> header_problem(std::span<const std::uint8_t> file)
{
	if (file.size() < TRACK_TABLE_AT + TRACK_TABLE_ENTRIES * OFFSET_BYTES)
		return "SCP file truncated in its header";
	if (file[REVOLUTIONS_AT] == 0)
		return "SCP file holds no revolution";
	if (file[CELL_WIDTH_AT] != 0 && file[CELL_WIDTH_AT] != WIDTH_16)
		return "SCP flux values of " + std::to_string(file[CELL_WIDTH_AT]) +
		       " bits are not supported (only 16)";
	if (file[HEADS_AT] != BOTH_HEADS && file[HEADS_AT] != BOTH_HEADS_NAMED)
		return "SCP file holds side " + std::to_string(file[HEADS_AT] - 1) + " only, not both";
	return std::nullopt;
}

// The flux values of one revolution that the file holds, read a block of
// intervals at a time.
struct RevolutionFlux {
	std::size_t at;       // the next value
	std::size_t end;      // past the last value held
	std::int64_t carried; // the ticks of the overflows since the last interval
	bool whole;           // whether the file holds all its values
};

RevolutionFlux revolution_flux(std::span<const std::uint8_t> file, std::size_t track_at,
			       std::size_t revolution)
{
	std::size_t rev_at = track_at + REVOLUTIONS_LIST_AT + revolution * REVOLUTION_BYTES;
	std::size_t count = read_le32(file, rev_at + FLUX_COUNT_AT);
	std::size_t flux_at = track_at + read_le32(file, rev_at + FLUX_OFFSET_AT);
	bool whole = flux_at <= file.size() && count <= (file.size() - flux_at) / FLUX_BYTES;
	if (!whole)
		count = flux_at < file.size() ? (file.size() - flux_at) / FLUX_BYTES : 0;
	count = std::min(count, MAX_TURN_INTERVALS);
	return {flux_at, flux_at + count * FLUX_BYTES, 0, whole};
}

// The next intervals of a revolution, as many as the block holds, or none
// once the track has all the cells it may.
// The flux values the loop may still take from the file: no more than the
// file holds, and one track's more.  A real file's revolutions each have
// values of their own, which are read once at most; a hostile one may
// name the same values, or values overlapping, for every revolution of
// every track, and the loop would work on the same bytes of the file over
// and over.
struct FluxLeft {
	std::size_t values;
};

std::span<const double> next_intervals(std::span<const std::uint8_t> file, RevolutionFlux &flux,
				       const CellStream &cells, std::size_t &taken, FluxLeft &left,
				       IntervalBlock &block)
{
	if (!takes_more_flux(taken, cell_count(cells)) || left.values == 0) {
		flux.at = flux.end;
		return {};
	}
	// Each value gives at most one interval, so a run of values as long
	// as the room left needs no check of the block, and each value is
	// written whether it ends an interval or, as an overflow, is written
	// over by the next.  The sums are whole ticks, exact as doubles.
	std::size_t filled = 0;
	std::int64_t carried = flux.carried;
	while (flux.at < flux.end && filled < block.size()) {
		std::size_t values =
			std::min({(flux.end - flux.at) / FLUX_BYTES, block.size() - filled, left.values});
		if (values == 0)
			break;
		std::span<const std::uint8_t> bytes = file.subspan(flux.at, values * FLUX_BYTES);
		for (std::size_t i = 0; i < bytes.size(); i += FLUX_BYTES) {
			std::int64_t value = bytes[i] << 8 | bytes[i + 1];
			std::int64_t ticks = carried + value;
			block[filled] = static_cast<double>(ticks);
			bool overflow = value == 0;
			filled += overflow ? 0 : 1;
			carried = overflow ? ticks + FLUX_OVERFLOW : 0;
		}
		flux.at += bytes.size();
		taken += values;
		left.values -= values;
	}
	flux.carried = carried;
	return std::span(block).first(filled);
}

// The cell in ticks of a revolution of the track at track_at.
double revolution_cell(std::span<const std::uint8_t> file, std::size_t track_at, std::size_t revolution,
		       double tick_ns)
{
	std::size_t rev_at = track_at + REVOLUTIONS_LIST_AT + revolution * REVOLUTION_BYTES;
	return cell_of_turn(read_le32(file, rev_at + INDEX_TIME_AT), tick_ns);
}

// A track on its way from flux to sector copies: the revolution the loop
// is in, and the next.
struct TrackFlux {
	std::size_t track_at;
	double tick_ns;
	FluxLeft *left; // what the file's tracks may still take
	FluxSide side;
	RevolutionFlux flux{};
	std::size_t next = 1;
	bool whole = true; // the file holds every revolution read so far whole
	FluxLeft own{};    // what the track may take when no other shares it
};

// Whether the file holds the track header at track_at whole (a track
// it does not hold is passed over), or why the file cannot be read.
Result<bool> track_header_held(std::span<const std::uint8_t> file, std::size_t track_at, int track)
{
	int cylinder = track / DISK_HEADS;
	int head = track % DISK_HEADS;
	std::size_t revolutions = file[REVOLUTIONS_AT];
	if (!within(file, track_at, REVOLUTIONS_LIST_AT + revolutions * REVOLUTION_BYTES))
		return false;
	if (std::string_view(reinterpret_cast<const char *>(&file[track_at]), TRACK_SIGNATURE_BYTES) !=
	    TRACK_SIGNATURE)
		return Refusal{place(cylinder, head) + ": no SCP track header where the table says"};
	if (file[track_at + TRACK_NUMBER_AT] != track)
		return Refusal{place(cylinder, head) + ": SCP track header of track " +
			       std::to_string(file[track_at + TRACK_NUMBER_AT])};
	return true;
}

// Where a track's revolutions lie in the file and how long each took:
// tracks alike in all of them (a hostile file may point every track at
// the same flux) give the same cells, and are decoded once.
struct RevolutionPlace {
	std::size_t flux_at;
	std::uint32_t count;
	std::uint32_t index_time;
	bool operator==(const RevolutionPlace &) const = default;
};

std::vector<RevolutionPlace> revolution_places(std::span<const std::uint8_t> file, std::size_t track_at)
{
	std::vector<RevolutionPlace> places;
	for (std::size_t r = 0; r < file[REVOLUTIONS_AT]; r++) {
		std::size_t rev_at = track_at + REVOLUTIONS_LIST_AT + r * REVOLUTION_BYTES;
		places.push_back({track_at + read_le32(file, rev_at + FLUX_OFFSET_AT),
				  read_le32(file, rev_at + FLUX_COUNT_AT),
				  read_le32(file, rev_at + INDEX_TIME_AT)});
	}
	return places;
}

// The copies the last track decoded gave, and where its revolutions lie.
struct DecodedTrack {
	std::vector<RevolutionPlace> places;
	FluxCopies copies;
};

// Whether revolution r of the track at track_at is the flux of one
// before it, which a hostile file may name over and over: it is read
// once.
bool repeats_revolution(std::span<const std::uint8_t> file, std::size_t track_at, std::size_t r)
{
	auto place = [&](std::size_t k) {
		std::size_t rev_at = track_at + REVOLUTIONS_LIST_AT + k * REVOLUTION_BYTES;
		return std::pair(read_le32(file, rev_at + FLUX_OFFSET_AT),
				 read_le32(file, rev_at + FLUX_COUNT_AT));
	};
	for (std::size_t k = 0; k < r; k++)
		if (place(k) == place(r))
			return true;
	return false;
}

// The track's next run of the loop: the flux of its first revolution;
// then of every revolution after it in turn, a turn start and the turn's
// own cell at each.  A revolution that the file cuts short is the last.
std::optional<PllRun> next_run(std::span<const std::uint8_t> file, TrackFlux &t, IntervalBlock &block,
			       FluxTurns turns)
{
	FluxSide &s = t.side;
	while (t.flux.at >= t.flux.end) {
		t.whole = t.flux.whole;
		s.cut = !t.whole;
		if (turns == FluxTurns::FIRST || t.next >= file[REVOLUTIONS_AT] || !t.whole)
			return std::nullopt;
		std::size_t r = t.next++;
		if (repeats_revolution(file, t.track_at, r))
			continue;
		s.turn_starts.push_back(cell_count(s.cells));
		s.pll.nominal = revolution_cell(file, t.track_at, r, t.tick_ns);
		t.flux = revolution_flux(file, t.track_at, r);
	}
	return PllRun{s.pll, next_intervals(file, t.flux, s.cells, s.taken, *t.left, block), s.cells};
}

// The most flux values a track can take: those its revolutions hold,
// each read once.
std::size_t most_values(std::span<const std::uint8_t> file, std::size_t track_at)
{
	std::size_t values = 0;
	for (std::size_t r = 0; r < file[REVOLUTIONS_AT]; r++)
		if (!repeats_revolution(file, track_at, r)) {
			RevolutionFlux flux = revolution_flux(file, track_at, r);
			values += (flux.end - flux.at) / FLUX_BYTES;
		}
	return values;
}

std::vector<FluxSide *> sides_of(std::span<TrackFlux> tracks)
{
	std::vector<FluxSide *> sides;
	for (TrackFlux &t : tracks)
		sides.push_back(&t.side);
	return sides;
}

// The sector copies of a group of tracks, in the two steps of
// read_first_turns: from the first revolution alone when it reads clean,
// else from every revolution as one stream of cells, the turns one after
// the other as the drive saw them.
void read_first_revolutions(std::span<const std::uint8_t> file, std::span<TrackFlux> tracks)
{
	auto blocks = std::make_unique<std::array<IntervalBlock, TRACKS_TOGETHER>>();
	read_first_turns(
		sides_of(tracks),
		[&](std::size_t i, FluxTurns turns) {
			return next_run(file, tracks[i], (*blocks)[i], turns);
		},
		[&](std::size_t i) { return file[REVOLUTIONS_AT] > 1 && tracks[i].whole; });
}

void read_other_revolutions(std::span<const std::uint8_t> file, std::span<TrackFlux> tracks)
{
	auto blocks = std::make_unique<std::array<IntervalBlock, TRACKS_TOGETHER>>();
	read_other_turns(sides_of(tracks), [&](std::size_t i, FluxTurns turns) {
		return next_run(file, tracks[i], (*blocks)[i], turns);
	});
}

// The tracks held for decoding, in the file's order: whole groups of
// TRACKS_TOGETHER, then the group begun.  The whole groups are decoded
// at once, each on a thread of its own where the shell gives threads.
struct HeldTracks {
	std::vector<TrackFlux> tracks;
	std::size_t whole = 0;             // the tracks of the whole groups
	std::size_t values = 0;            // the most flux values the whole groups can take
	std::size_t begun = 0;             // and the group begun
	std::size_t first_bytes = 0;       // the most bytes of cells of their first turns
	std::size_t begun_first_bytes = 0; // and of the group begun's
};

// A file on its way to its copies.
struct ScpDecode {
	std::span<const std::uint8_t> file;
	double tick_ns;
	const RunEach &run_each;
	ContainerRead read;
	HeldTracks held;
	DecodedTrack decoded;
	FluxLeft left;
};

// Decodes the whole groups held and files their copies in order; the
// last one's are left in decoded.  The groups do not depend on one
// another unless the file's values left could run out among them, as a
// hostile file makes them: its groups go one after the other, in order,
// as then the first tracks take what is left.
void read_held(ScpDecode &d)
{
	std::size_t count = d.held.whole;
	std::span<TrackFlux> tracks = std::span(d.held.tracks).first(count);
	std::size_t groups = (count + TRACKS_TOGETHER - 1) / TRACKS_TOGETHER;
	auto group = [&](std::size_t g) {
		std::size_t at = g * TRACKS_TOGETHER;
		return tracks.subspan(at, std::min(TRACKS_TOGETHER, count - at));
	};
	if (d.held.values <= d.left.values) {
		for (TrackFlux &t : tracks)
			t.left = &(t.own = FluxLeft{SIZE_MAX});
		d.run_each(groups, [&](std::size_t g) { read_first_revolutions(d.file, group(g)); });
		for (std::size_t g = 0; g < groups; g++)
			read_other_revolutions(d.file, group(g));
		for (TrackFlux &t : tracks)
			d.left.values -= t.side.taken;
	} else {
		for (std::size_t g = 0; g < groups; g++) {
			read_first_revolutions(d.file, group(g));
			read_other_revolutions(d.file, group(g));
		}
	}
	for (TrackFlux &t : tracks)
		file_flux_copies(t.side.copies, t.side.cylinder, t.side.head, d.read);
	if (count > 0)
		d.decoded = {revolution_places(d.file, tracks.back().track_at),
			     std::move(tracks.back().side.copies)};
	d.held.tracks.erase(d.held.tracks.begin(),
			    d.held.tracks.begin() + static_cast<std::ptrdiff_t>(count));
	d.held.whole = 0;
	d.held.values = 0;
	d.held.first_bytes = 0;
}

// Closes the group begun; the whole groups held before it are decoded
// first where they and it would be more than SIDES_AT_ONCE tracks, or
// their first turns could make more than FIRST_TURN_BYTES_AT_ONCE.
void close_group(ScpDecode &d)
{
	HeldTracks &held = d.held;
	if (held.whole > 0 && (held.tracks.size() > SIDES_AT_ONCE ||
			       held.first_bytes + held.begun_first_bytes > FIRST_TURN_BYTES_AT_ONCE))
		read_held(d);
	held.whole = held.tracks.size();
	held.values += held.begun;
	held.first_bytes += held.begun_first_bytes;
	held.begun = 0;
	held.begun_first_bytes = 0;
}

// Files the track at track_at from the copies of the last one decoded
// where its revolutions lie where that one's do (which must be decoded by
// then), else holds it to be decoded.
void take_track(ScpDecode &d, std::size_t track_at, int track)
{
	int cylinder = track / DISK_HEADS;
	int head = track % DISK_HEADS;
	std::vector<RevolutionPlace> places = revolution_places(d.file, track_at);
	HeldTracks &held = d.held;
	bool like_last = held.whole > 0
				 ? places == revolution_places(d.file, held.tracks[held.whole - 1].track_at)
				 : places == d.decoded.places;
	if (like_last && held.whole > 0)
		read_held(d);
	if (like_last && file_flux_copies(d.decoded.copies, cylinder, head, d.read))
		return;
	TrackFlux &t = held.tracks.emplace_back(TrackFlux{track_at, d.tick_ns, &d.left, {}});
	start_flux_side(t.side, cylinder, head, revolution_cell(d.file, track_at, 0, d.tick_ns));
	t.flux = revolution_flux(d.file, track_at, 0);
	held.begun += most_values(d.file, track_at);
	held.begun_first_bytes += most_cell_bytes((t.flux.end - t.flux.at) / FLUX_BYTES);
	if (held.tracks.size() - held.whole == TRACKS_TOGETHER)
		close_group(d);
}

} // namespace

Result<ContainerRead> read_scp(std::span<const std::uint8_t> file, const RunEach &run_each)
{
	if (std::optional<std::string> problem = header_problem(file))
		return Refusal{*problem};
	ScpDecode d{file,
		    TICK_NS * (file[RESOLUTION_AT] + 1),
		    run_each,
		    {},
		    {},
		    {},
		    FluxLeft{file.size() / FLUX_BYTES + MAX_TRACK_CELLS}};
	std::size_t last = std::min<std::size_t>(file[LAST_TRACK_AT], TRACK_TABLE_ENTRIES - 1);
	last = std::min<std::size_t>(last, DISK_TRACKS - 1);
	for (std::size_t t = file[FIRST_TRACK_AT]; t <= last; t++) {
		std::size_t track_at = read_le32(file, TRACK_TABLE_AT + t * OFFSET_BYTES);
		if (track_at == 0)
			continue;
		Result<bool> header = track_header_held(file, track_at, static_cast<int>(t));
		if (!header.ok())
			return Refusal{header.reason()};
		if (!header.value())
			continue;
		d.read.tracks.push_back(
			{static_cast<int>(t) / DISK_HEADS, static_cast<int>(t) % DISK_HEADS, ""});
		take_track(d, track_at, static_cast<int>(t));
	}
	if (d.held.tracks.size() > d.held.whole)
		close_group(d);
	read_held(d);
	if (!any_sector_found(d.read))
		return Refusal{NO_FLUX_SECTOR};
	return std::move(d.read);
}
