// The web page's view of the core: a small C interface that the page's
// script calls through WebAssembly.  The page hands over a file's bytes;
// everything after that (the listing, the names, the WAV bytes) comes from
// the same functions as the command line's, so the page shows and saves
// what tonerip -l and tonerip -x would.
//
// The calls move bytes: a file in, a disk's description out (JSON, whose
// keys and shown texts are named here), the WAV files, the raw image and
// the lines of catalogue.tsv out; and a library's paths in, its order and
// disk folders out.  One disk is open at a time.  Text and bytes come back as pointers
// into buffers held here, valid until the next call that fills the same
// buffer; the script copies them out at once.
#include "export/catalogue.hpp"
#include "export/damage_report.hpp"
#include "export/disk_folders.hpp"
#include "export/export_plan.hpp"
#include "export/smpl_chunk.hpp"
#include "export/tone_wav.hpp"
#include "export/walk_order.hpp"
#include "export/wav_header.hpp"
#include "image/container/kryoflux_set.hpp"
#include "image/decode_image.hpp"
#include "image/diagnostic_line.hpp"
#include "image/disk_damage.hpp"
#include "image/disk_image.hpp"
#include "image/listing_text.hpp"
#include "image/refusal_advice.hpp"
#include "image/shown_name.hpp"
#include "image/utf8.hpp"
#include "web/catalogue_head.hpp"
#include "web/json_text.hpp"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

// The rules of the folders the page's files land in, as the page names
// the system it runs on: POSIX's, where case tells names apart; that of
// Windows; and that of a system whose folders ignore case, macOS.
enum NameRule : int {
	NAMES_POSIX = 0,
	NAMES_WINDOWS = 1,
	NAMES_CASE_BLIND = 2,
	NAME_RULES,
};

NameRule name_rule(int rule)
{
	return rule == NAMES_WINDOWS || rule == NAMES_CASE_BLIND ? static_cast<NameRule>(rule) : NAMES_POSIX;
}

// The page is a display, like a terminal: control bytes of names show as
// '?' there, never as bytes that a browser would drop or fold.
constexpr bool SHOWN_ON_A_DISPLAY = true;

struct WebDisk {
	bool decoded = false; // else reason says why not
	std::string reason;
	std::vector<std::uint8_t> image;
	DiskDamage damage;
	DiskType type = DISK_UNKNOWN;
	bool listed = false;
	DiskDirectory dir{};
	// Of a file given alone that is one of a KryoFlux stream set, which the
	// page reads only with the set's other files: the set's name (that of
	// its first file), the file left unread.  Empty for any other file.
	std::string stream_set;
	std::string text;                // the last text handed out
	std::vector<std::uint8_t> bytes; // the last WAV file made
	// The plans of an export of every tone into an empty folder, by the
	// raw switch and the NameRule, made when first asked for.
	std::array<std::array<std::optional<std::vector<TonePlan>>, NAME_RULES>, 2> plans;
};

WebDisk disk;

// The files of a KryoFlux stream set, given one by one: that of cylinder
// c, head h at 2c + h, a file not given empty, as decode_kryoflux_set
// takes them.
std::vector<std::vector<std::uint8_t>> stream_files;

const char *hand_out(std::string text)
{
	disk.text = std::move(text);
	return disk.text.c_str();
}

// Hands out bytes held elsewhere: the caller reads size bytes at the
// pointer returned, tonerip_bytes_size() of them.
std::size_t handed_size = 0;
template <typename T> T *hand_out_bytes(T *bytes, std::size_t size)
{
	handed_size = size;
	return bytes;
}

const ToneRecord *used_tone(int slot)
{
	if (!disk.listed || slot < 0 || slot >= TONE_SLOTS || disk.dir.tones[slot].segment_count == 0)
		return nullptr;
	return &disk.dir.tones[slot];
}

const ToneRecord *original_tone(int slot)
{
	const ToneRecord *t = used_tone(slot);
	return t != nullptr && is_original_tone(*t) ? t : nullptr;
}

// The switches of an export into an empty folder by the rule.
ExportSwitches export_switches(bool raw, NameRule rule)
{
	return ExportSwitches{
		.raw_mode = raw, .windows_names = rule == NAMES_WINDOWS, .case_blind = rule != NAMES_POSIX};
}

// The plan of an original tone in an export of every tone with the
// switches; nullptr for a slot that holds none.
const TonePlan *export_plan(int slot, bool raw, NameRule rule)
{
	if (!disk.listed)
		return nullptr;
	std::optional<std::vector<TonePlan>> &plans = disk.plans[raw][rule];
	if (!plans)
		plans = plan_export(ExportDisk{disk.image, disk.damage, disk.dir},
				    export_switches(raw, rule));
	auto at = std::find_if(plans->begin(), plans->end(),
			       [slot](const TonePlan &p) { return p.slot == slot; });
	return at != plans->end() ? &*at : nullptr;
}

// The numbers of a used slot.  Points are as stored, not held to the
// segments.  The span and the loop are those of the file -s writes: the
// loop is played only where that file would hold one.
std::string tone_fields_json(int slot, const ToneRecord &t)
{
	ToneNumber n = slot_to_tone_number(slot);
	SampleSpan span = sample_span(t, 0);
	SamplerInfo info =
		tone_sampler_info(t, static_cast<std::uint32_t>(tone_sample_rate(t)), span.start, span.end);
	JsonObject f;
	json_number(f, "group", n.group);
	json_number(f, "position", n.position);
	json_bool(f, "subtone", t.subtone != 0);
	json_number(f, "rate", tone_sample_rate(t));
	json_bool(f, "bank", t.wave_bank != 0);
	json_number(f, "start", read_point24(t.start_point));
	json_number(f, "end", read_point24(t.end_point));
	json_number(f, "loop", read_point24(t.loop_point));
	json_number(f, "top", t.segment_top);
	json_number(f, "count", t.segment_count);
	json_number(f, "key", t.original_key);
	json_number(f, "mode", t.loop_mode);
	json_number(f, "spanStart", span.start); // the span of samples -x writes
	json_number(f, "spanEnd", span.end);     // its end, excluded
	json_bool(f, "looped", info.looped);     // whether the tone goes round a loop
	json_bool(f, "alternate",
		  info.looped && info.loop_type == SMPL_LOOP_ALTERNATING); // forwards and back
	json_number(f, "loopStart", span.start + static_cast<std::int32_t>(info.loop_start));
	json_number(f, "loopEnd",
		    info.looped ? span.start + static_cast<std::int32_t>(info.loop_end) + 1 : span.end);
	json_bool(f, "reverse", t.loop_mode == LOOP_REVERSE); // played backwards, from the end to the start
	return json_close(f);
}

// Why an original tone has no WAV file: the image lacks its segments;
// empty when it has them.
std::string missing_wave_reason(const ToneRecord &t)
{
	return tone_wave_run(disk.image, t).empty() ? missing_segments_reason(disk.image) : std::string();
}

// What an export of every tone into an empty folder does with an
// original tone with the switches: whether its file is written, why not
// (and the line that says it), and what it says of its samples in damaged
// sectors.
std::string plan_json(int slot, const std::string &file_name, bool raw, NameRule rule)
{
	const TonePlan *plan = export_plan(slot, raw, rule);
	JsonObject p;
	json_bool(p, "written", plan != nullptr && plan->written);
	std::string reason = plan != nullptr ? plan->reason : std::string();
	json_text_field(p, "reason", reason);
	json_text_field(p, "reasonLine",
			reason.empty() ? reason : diagnostic_line(PROGRAM_NAME, file_name, reason));
	// The warning names the tone's file, whose bytes come from the disk.
	json_text_field(p, "warning",
			plan != nullptr ? shown_name(plan->warning, SHOWN_ON_A_DISPLAY) : std::string());
	return json_close(p);
}

// What the page shows and saves of an original tone besides its fields:
// its file name (bytes, which by the POSIX rule need not be UTF-8) and
// its plans without and with -r.
void add_original_tone(JsonObject &tone, int slot, const ToneRecord &t, NameRule rule)
{
	const TonePlan *plan = export_plan(slot, false, rule);
	std::string name = plan != nullptr ? plan->file_name : std::string();
	JsonObject file;
	json_raw(file, "bytes", json_byte_array(name));
	json_bool(file, "utf8", is_utf8_beyond_ascii(name));
	json_raw(tone, "file", json_close(file));
	json_raw(tone, "plans",
		 "[" + plan_json(slot, name, false, rule) + "," + plan_json(slot, name, true, rule) + "]");
	json_text_field(tone, "wavError", missing_wave_reason(t));
}

constexpr int MIDI_NOTE_MAX = 127;
constexpr int SEMITONES_PER_OCTAVE = 12;
constexpr std::array<const char *, SEMITONES_PER_OCTAVE> NOTE_NAMES = {"C",  "C#", "D",  "D#", "E",  "F",
								       "F#", "G",  "G#", "A",  "A#", "B"};

// A MIDI note as a musician reads it: 60 is "C4", 69 "A4".
std::string note_name(int note)
{
	return std::string(NOTE_NAMES[static_cast<std::size_t>(note % SEMITONES_PER_OCTAVE)]) +
	       std::to_string(note / SEMITONES_PER_OCTAVE - 1);
}

// The MIDI note a tone was recorded at, as -s writes it in the smpl
// chunk: its key byte, or middle C for a byte that is no note.
int unity_note(const ToneRecord &t)
{
	return static_cast<int>(tone_sampler_info(t, tone_sample_rate(t), 0, 0).unity_note);
}

// The tone's key as the page shows it: "A4 (69)", or for a byte that is
// no note "none (plays at C4)", the note the page and -s play it at.
std::string key_text(const ToneRecord &t)
{
	if (t.original_key > MIDI_NOTE_MAX)
		return "none (plays at " + note_name(unity_note(t)) + ")";
	return note_name(t.original_key) + " (" + std::to_string(t.original_key) + ")";
}

// The original tone a subtone belongs to: the one whose wave it plays
// (the same bank and first segment), else the last original before it;
// -1 for none.  A subtone is another set of parameters over an original's
// samples, so it is listed but never saved.
int subtone_of(int slot)
{
	const ToneRecord &s = disk.dir.tones[static_cast<std::size_t>(slot)];
	int before = -1;
	for (int i = 0; i < TONE_SLOTS; i++) {
		const ToneRecord *t = original_tone(i);
		if (t == nullptr)
			continue;
		if ((t->wave_bank != 0) == (s.wave_bank != 0) && t->segment_top == s.segment_top)
			return i;
		if (i < slot)
			before = i;
	}
	return before;
}

// What a used slot holds, in the catalogue's words: "original", or
// "subtone of 11" (subtone_of), or "subtone" where no original is found.
std::string tone_kind_text(int slot, const ToneRecord &t)
{
	if (is_original_tone(t))
		return "original";
	int of = subtone_of(slot);
	if (of < 0)
		return "subtone";
	ToneNumber n = slot_to_tone_number(of);
	return "subtone of " + std::to_string(n.group) + std::to_string(n.position);
}

// Of a disk whose directory was read and that holds no original tone:
// what the page says in place of its tones, for nothing would be saved.
std::string no_tones_text()
{
	for (int slot = 0; slot < TONE_SLOTS; slot++)
		if (original_tone(slot) != nullptr)
			return {};
	return "this disk holds no tones: there is nothing to play or save";
}

// A fingerprint of the loaded disk's raw image, its first
// CATALOGUE_HEAD_BYTES, so that the page compares byte for byte only the
// images of the same fingerprint, and reads and copies out none of the
// others: FNV-1a over its 64-bit words (the machine's order: the
// fingerprint is never kept), folded to 32 bits.
std::uint32_t image_fingerprint()
{
	constexpr std::uint64_t FNV_OFFSET = 0xCBF29CE484222325;
	constexpr std::uint64_t FNV_PRIME = 0x100000001B3;
	constexpr std::size_t WORD = sizeof(std::uint64_t);
	std::span<const std::uint8_t> head(disk.image.data(),
					   std::min(disk.image.size(), CATALOGUE_HEAD_BYTES));
	std::uint64_t h = FNV_OFFSET;
	std::size_t at = 0;
	for (; at + WORD <= head.size(); at += WORD) {
		std::uint64_t word;
		std::memcpy(&word, head.data() + at, WORD);
		h = (h ^ word) * FNV_PRIME;
	}
	for (; at < head.size(); at++)
		h = (h ^ head[at]) * FNV_PRIME;
	return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// Of a raw image loaded for the catalogue from its head alone, the size
// of the whole file; 0 when the buffer holds all of it.
std::size_t catalogue_file_size = 0;

// How far into the raw image the waves of the disk's original tones
// reach: a raw image of that size at least holds every one.
std::size_t wave_reach()
{
	std::size_t reach = 0;
	for (int slot = 0; slot < TONE_SLOTS; slot++)
		if (const ToneRecord *t = original_tone(slot))
			reach = std::max(reach, wave_data_offset(*t) + t->segment_count * SEGMENT_BYTES);
	return reach;
}

// What the catalogue shows of an export of every tone (without -r, by
// the POSIX rule) for an original tone: whether it is written, why not,
// and its warning.  Of a raw image read by its head alone, whose file
// reaches past every tone's wave (the page reads any other whole), it is
// written with no warning: a raw image has no damaged sectors.
std::string catalogue_plan_json(int slot)
{
	if (catalogue_file_size != 0) {
		JsonObject p;
		json_bool(p, "written", true);
		json_text_field(p, "reason", std::string());
		json_text_field(p, "warning", std::string());
		return json_close(p);
	}
	const TonePlan *plan = export_plan(slot, false, NAMES_POSIX);
	return plan_json(slot, plan != nullptr ? plan->file_name : std::string(), false, NAMES_POSIX);
}

std::string tone_json(int slot, const ToneRecord &t, NameRule rule, bool brief)
{
	JsonObject tone;
	json_number(tone, "slot", slot);
	ListingToneFields texts = listing_tone_fields(slot, t, SHOWN_ON_A_DISPLAY);
	json_text_field(tone, "number", texts[LISTING_NUMBER]);
	json_text_field(tone, "name", shown_field(t.name, SHOWN_ON_A_DISPLAY));
	if (!brief) {
		std::string listing = "[";
		for (const std::string &text : texts)
			listing += json_text(text) + ",";
		listing.back() = ']';
		json_raw(tone, "texts", listing);
	}
	json_text_field(tone, "rate", texts[LISTING_RATE]);
	json_text_field(tone, "mode", loop_mode_word(t.loop_mode));
	json_raw(tone, "f", tone_fields_json(slot, t));
	// The MIDI note it was recorded at, as -s writes it in the smpl chunk:
	// its key byte, or middle C for a byte that is no note.  The page's
	// keyboard plays the tone at its own pitch on this key.
	json_number(tone, "unity", unity_note(t));
	json_text_field(tone, "keyText", key_text(t));
	json_text_field(tone, "seconds", span_seconds_text(t));
	json_text_field(tone, "kind", tone_kind_text(slot, t));
	if (is_original_tone(t) && !brief)
		add_original_tone(tone, slot, t, rule);
	else if (is_original_tone(t))
		json_raw(tone, "plan", catalogue_plan_json(slot));
	return json_close(tone);
}

// The damage report of the disk loaded from the file named name, without
// and with -r: the lines tonerip -l and then tonerip -x 11-48 write of it
// to standard error, byte for byte (a name need not be UTF-8), empty for
// a sound disk; and the name of its file beside the WAV files.
std::string damage_reports_json(const char *name, NameRule rule)
{
	ExportDisk whole{disk.image, disk.damage, disk.dir};
	std::string texts = "[";
	for (bool raw : {false, true}) {
		texts += json_byte_array(
				 damage_report(PROGRAM_NAME, name, whole, export_switches(raw, rule))) +
			 ",";
	}
	texts.back() = ']';
	JsonObject reports;
	json_raw(reports, "name", json_byte_array(DAMAGE_REPORT_NAME));
	json_raw(reports, "texts", texts);
	return json_close(reports);
}

// The last name of a path as the page gives it: folders end in '/'.
std::string_view last_name(std::string_view path)
{
	return path.substr(path.rfind('/') + 1);
}

// The description of the disk loaded from the file named name (as the
// page shows it), with file names by the NameRule rule; brief, for the
// catalogue, without what only a disk's view shows or saves.
const char *describe(const char *name, NameRule rule, bool brief = false)
{
	JsonObject d;
	json_bool(d, "decoded", disk.decoded);
	if (!disk.stream_set.empty()) {
		// The set's name, by which the page puts a library's files
		// together, and the words that ask for the set's other files.
		std::string_view set = last_name(disk.stream_set);
		json_text_field(d, "streamSet", set);
		json_text_field(d, "lone", lone_stream_file_advice(last_name(name), set));
		json_raw(d, "tones", "[]");
		return hand_out(json_close(d));
	}
	if (!disk.decoded) {
		json_text_field(d, "reason", disk.reason);
		json_text_field(d, "reasonLine", diagnostic_line(PROGRAM_NAME, name, disk.reason));
		// What to do about it, where there is something to do: of a
		// file written with its sides swapped, to convert it again.
		json_text_field(d, "advice", swapped_sides_advice(disk.reason));
		json_raw(d, "tones", "[]");
		return hand_out(json_close(d));
	}
	json_bool(d, "sampler", disk.type != DISK_UNKNOWN);
	json_bool(d, "listed", disk.listed);
	if (!brief) {
		std::string listing =
			listing_text(disk.type, disk.listed ? &disk.dir : nullptr, SHOWN_ON_A_DISPLAY);
		json_text_field(d, "listing", listing);
		json_text_field(d, "title", listing.substr(0, listing.find('\n')));
	}
	json_text_field(d, "kind", listing_kind_text(disk.type));
	json_text_field(d, "name",
			disk.listed ? shown_field(disk.dir.disk_name, SHOWN_ON_A_DISPLAY) : std::string());
	// The warning of tonerip -l for the sectors of the disk that could not
	// be read well, and its line; empty when there are none.
	std::string damage = disk.damage.empty() ? std::string() : disk_damage_warning(disk.damage);
	json_text_field(d, "damage", damage);
	json_text_field(d, "damageLine",
			damage.empty() ? damage : diagnostic_line(PROGRAM_NAME, name, damage));
	// Where the samples begin in a WAV file made without the smpl chunk.
	json_number(d, "samplesAt", static_cast<int>(WAV_HEADER_BYTES));
	json_number(d, "key", image_fingerprint());
	json_number(d, "reach", static_cast<long long>(wave_reach()));
	json_text_field(d, "noTones", disk.listed ? no_tones_text() : std::string());
	std::string tones = "[";
	for (int slot = 0; slot < TONE_SLOTS; slot++)
		if (const ToneRecord *t = used_tone(slot))
			tones += tone_json(slot, *t, rule, brief) + ",";
	if (tones.size() > 1)
		tones.pop_back();
	json_raw(d, "tones", tones + "]");
	if (disk.listed && !brief)
		json_raw(d, "reports", damage_reports_json(name, rule));
	return hand_out(json_close(d));
}

// Takes what a decoder made of the file (or of a KryoFlux set) as the disk
// the other calls read.
void take_decoded(Result<DecodedImage> decoded)
{
	disk.image.clear();
	disk.decoded = decoded.ok();
	if (!disk.decoded) {
		disk.reason = decoded.reason();
		return;
	}
	disk.image = std::move(decoded.value().image);
	disk.damage = std::move(decoded.value().damage);
	DiskReading reading = read_disk(disk.image);
	disk.type = reading.type;
	disk.listed = reading.dir.has_value();
	if (disk.listed)
		disk.dir = *reading.dir;
}

// Reads the file in the buffer, named name, as the command line would;
// but of one file of a KryoFlux stream set only which set it belongs to,
// its bytes left in the buffer as room for the next file.
void take_file(const char *name)
{
	std::vector<std::string> set = kryoflux_set_of(name, disk.image);
	if (set.empty())
		take_decoded(decode_image_file(std::move(disk.image)));
	else
		disk.stream_set = set.front();
}

// The texts under the size bytes at bytes, each ended by a zero byte.
std::vector<std::string> zero_ended_texts(const char *bytes, std::size_t size)
{
	std::vector<std::string> texts;
	for (std::size_t at = 0; at < size;) {
		texts.emplace_back(bytes + at);
		at += texts.back().size() + 1;
	}
	return texts;
}

} // namespace

extern "C" {

// Forgets the disk and makes room for a file of size bytes, which the
// caller writes at the pointer returned before calling tonerip_load: the
// file is in memory once, where the core reads it.  Without room the
// module aborts, and the worker it runs in with it.
EMSCRIPTEN_KEEPALIVE std::uint8_t *tonerip_file_buffer(std::size_t size)
{
	// The last image's room is kept for the next, its bytes left as they
	// are for the caller to write over: a library hands over hundreds of
	// files of one size, and clearing each costs more than copying it in.
	std::vector<std::uint8_t> room = std::move(disk.image);
	disk = WebDisk{};
	room.resize(size);
	disk.image = std::move(room);
	return hand_out_bytes(disk.image.data(), size);
}

// Reads the file in the buffer as the command line would, and describes
// the disk as JSON (describe), for the file named name, its tones' file
// names by the NameRule rule (any other number is the POSIX rule).  Of
// one file of a KryoFlux stream set, given alone, the description is of
// that alone: { decoded: false, streamSet: the set's name, lone: the
// words that ask for its other files, tones: [] }.
EMSCRIPTEN_KEEPALIVE const char *tonerip_load(const char *name, int rule)
{
	take_file(name);
	return describe(name, name_rule(rule));
}

// As tonerip_load, for the catalogue: the description without the
// listing, the tones' listing fields and file names, and of each
// original tone only its plan without -r (catalogue_plan_json).  Of a
// raw image of file_size bytes the buffer may hold its first
// tonerip_catalogue_head(...) bytes alone, if the file reaches past its
// tones' waves (the description's reach); else it must hold all.
EMSCRIPTEN_KEEPALIVE const char *tonerip_load_for_catalogue(const char *name, std::size_t file_size)
{
	std::size_t held = disk.image.size();
	take_file(name);
	catalogue_file_size = held < file_size ? file_size : 0;
	const char *description = describe(name, NAMES_POSIX, true);
	catalogue_file_size = 0;
	return description;
}

// How many bytes of a file the catalogue needs, by its first bytes (at
// least the container signature's, or all of a shorter file), with its
// name: of a raw image, the head that holds its kind, name and directory;
// of a container, which is decoded whole, or of a file named like one of
// a KryoFlux set, which may be a stream, all (0).  The page reads the
// first CATALOGUE_HEAD_BYTES (core_formats.js) of a file to ask.
EMSCRIPTEN_KEEPALIVE std::size_t tonerip_catalogue_head(const char *name, const std::uint8_t *first,
							std::size_t size)
{
	if (!kryoflux_set_paths(name).empty())
		return 0;
	return image_format_of(std::span<const std::uint8_t>(first, size)).kind == CONTAINER_RAW
		       ? CATALOGUE_HEAD_BYTES
		       : 0;
}

// Makes the WAV file of an original tone as tonerip -x writes it (-r with
// raw nonzero, -s with loop_and_key nonzero) and returns its first byte;
// tonerip_bytes_size() is its length.  nullptr when the slot holds no
// original tone or the image lacks its segments (the tone's wavError).
EMSCRIPTEN_KEEPALIVE const std::uint8_t *tonerip_render(int slot, int raw, int loop_and_key)
{
	disk.bytes.clear();
	const ToneRecord *t = original_tone(slot);
	std::span<const std::uint8_t> run =
		t != nullptr ? tone_wave_run(disk.image, *t) : std::span<const std::uint8_t>();
	if (run.empty())
		return hand_out_bytes<const std::uint8_t>(nullptr, 0);
	SampleSpan span = sample_span(*t, raw);
	disk.bytes.reserve(WAV_HEADER_BYTES + 2 * static_cast<std::size_t>(span.end - span.start));
	auto collect = [](std::span<const std::uint8_t> block) {
		disk.bytes.insert(disk.bytes.end(), block.begin(), block.end());
		return 0;
	};
	render_tone_wav(*t, run, ToneWavOptions{.raw_mode = raw != 0, .loop_and_key = loop_and_key != 0},
			collect);
	return hand_out_bytes<const std::uint8_t>(disk.bytes.data(), disk.bytes.size());
}

// The length of the bytes the last call that returned a buffer handed
// out.
EMSCRIPTEN_KEEPALIVE std::size_t tonerip_bytes_size()
{
	return handed_size;
}

// The disks of a library in the order of tonerip -c and -a, with their
// folders in "Download all": under the size bytes at paths, each disk's
// paths, each ended by a zero byte, and after them one zero byte more.
// A JSON array in walk order (walk_order) of { disk: its index among
// those given, paths: the indexes of its paths, the one it stands at
// first, folder: its folder by the NameRule rule and the rule of
// tonerip -a }.
EMSCRIPTEN_KEEPALIVE const char *tonerip_library_order(const char *paths, std::size_t size, int rule)
{
	std::vector<std::vector<std::string>> disks(1);
	for (std::string &path : zero_ended_texts(paths, size)) {
		if (path.empty())
			disks.emplace_back();
		else
			disks.back().push_back(std::move(path));
	}
	disks.pop_back(); // what follows the last disk's end
	std::vector<WalkedDisk> order = walk_order(disks);
	std::vector<std::string> names;
	for (const WalkedDisk &d : order)
		names.push_back(
			export_folder_name(disks[d.disk][d.paths.front()], name_rule(rule) == NAMES_WINDOWS));
	std::vector<std::string> folders = disk_folder_names(names);
	std::string json = "[";
	for (std::size_t i = 0; i < order.size(); i++) {
		std::string indexes = "[";
		for (std::size_t p : order[i].paths)
			indexes += (indexes.size() > 1 ? "," : "") + std::to_string(p);
		JsonObject d;
		json_number(d, "disk", static_cast<long long>(order[i].disk));
		json_raw(d, "paths", indexes + "]");
		json_text_field(d, "folder", folders[i]);
		json += (json.size() > 1 ? "," : "") + json_close(d);
	}
	return hand_out(json + "]");
}

// The lines of catalogue.tsv for the disk loaded whole, as tonerip -c
// writes them into a file: under the size bytes at places, each ended by
// a zero byte, its path, its folder in "Download all" and the paths of
// the other files that hold it.  No places at all give the header line.
// The bytes are handed out, tonerip_bytes_size() of them, for a disk
// name need not be UTF-8.
EMSCRIPTEN_KEEPALIVE const char *tonerip_catalogue_lines(const char *places, std::size_t size)
{
	std::vector<std::string> fields = zero_ended_texts(places, size);
	if (fields.size() < 2) {
		disk.text = catalogue_header();
	} else {
		CataloguePlace place{fields[0], fields[1], {fields.begin() + 2, fields.end()}};
		disk.text = catalogue_lines(place, catalogue_disk(disk.image, disk.damage), false);
	}
	return hand_out_bytes<const char>(disk.text.data(), disk.text.size());
}

// The name of the set that a file named name would belong to if it held a
// stream, the name of the set's first file (as tonerip_load's streamSet);
// empty for a name of no set.  A file so named that holds none is the
// set's damaged file where the set is there.
EMSCRIPTEN_KEEPALIVE const char *tonerip_stream_set_named(const char *name)
{
	std::vector<std::string> set = kryoflux_set_paths(name);
	return hand_out(set.empty() ? std::string() : set.front());
}

// Makes room for the file named name of the set given since the last
// tonerip_load_stream_set, of size bytes but no more than the decoder
// reads of one (tonerip_bytes_size()), which the caller writes at the
// pointer returned; nullptr for a name of no set.
EMSCRIPTEN_KEEPALIVE std::uint8_t *tonerip_stream_file_buffer(const char *name, std::size_t size)
{
	std::vector<std::string> set = kryoflux_set_paths(name);
	auto at = std::find(set.begin(), set.end(), name);
	if (stream_files.empty())
		stream_files.assign(KRYOFLUX_SET_FILES, {});
	if (at == set.end() || stream_files.size() != set.size())
		return hand_out_bytes<std::uint8_t>(nullptr, 0);
	std::vector<std::uint8_t> &file = stream_files[static_cast<std::size_t>(at - set.begin())];
	file.resize(std::min(size, kryoflux_file_limit()));
	return hand_out_bytes(file.data(), file.size());
}

// Reads the set given as one disk, as tonerip_load reads a file, and
// forgets its files.
EMSCRIPTEN_KEEPALIVE const char *tonerip_load_stream_set(const char *name, int rule)
{
	disk = WebDisk{};
	std::vector<std::vector<std::uint8_t>> files = std::move(stream_files);
	stream_files.clear();
	take_decoded(decode_kryoflux_set(std::move(files)));
	return describe(name, name_rule(rule));
}

// The raw image the loaded file was decoded to, so that the page can tell
// two files that hold the same disk; tonerip_bytes_size() is its length.
EMSCRIPTEN_KEEPALIVE const std::uint8_t *tonerip_image()
{
	return hand_out_bytes<const std::uint8_t>(disk.image.data(), disk.image.size());
}

} // extern "C"
