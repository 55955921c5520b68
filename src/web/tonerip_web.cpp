// The web page's view of the core: a small C interface that the page's
// script calls through WebAssembly.  The page hands over a file's bytes;
// everything after that (the listing, the names, the WAV bytes) comes from
// the same functions as the command line's, so the page shows and saves
// what tonerip -l and tonerip -x would.
//
// One disk is open at a time.  Text and bytes come back as pointers into
// buffers held here, valid until the next call that fills the same buffer;
// the script copies them out at once.
#include "export/export_names.hpp"
#include "export/smpl_chunk.hpp"
#include "export/tone_export.hpp"
#include "export/tone_wav.hpp"
#include "export/wav_writer.hpp"
#include "image/container/kryoflux_set.hpp"
#include "image/decode_image.hpp"
#include "image/disk_damage.hpp"
#include "image/disk_image.hpp"
#include "image/listing_text.hpp"
#include "image/refusal_advice.hpp"
#include "image/shown_name.hpp"
#include "image/utf8.hpp"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

// What tonerip_load found.
enum WebLoadStatus : int {
	WEB_LISTED = 0,       // kind known and directory read: the tones are there
	WEB_NOT_A_DISK = 1,   // no sampler disk: tonerip -l says "Unknown disk"
	WEB_UNDECODABLE = 2,  // a container that cannot be decoded
	WEB_NO_DIRECTORY = 3, // a sampler disk whose directory is cut off: its kind alone
};

// The fields of a used slot, in the order tonerip_tone_fields writes them;
// tonerip_field_names names them for the page.  The span and the loop are
// those of the file -s writes: the loop is played only where that file
// would hold one.
enum ToneField : int {
	FIELD_GROUP,
	FIELD_POSITION,
	FIELD_SUBTONE,
	FIELD_RATE,
	FIELD_BANK,
	FIELD_START,
	FIELD_END,
	FIELD_LOOP,
	FIELD_SEGMENT_TOP,
	FIELD_SEGMENT_COUNT,
	FIELD_ORIGINAL_KEY,
	FIELD_LOOP_MODE,
	FIELD_SPAN_START, // the span of samples -x writes
	FIELD_SPAN_END,   // its end, excluded
	FIELD_LOOPED,     // whether the tone goes round a loop
	FIELD_ALTERNATE,  // forwards and back
	FIELD_LOOP_START, // first sample of the loop
	FIELD_LOOP_END,   // its end, excluded
	FIELD_REVERSE,    // played backwards, from the end to the start
	TONE_FIELDS,
};

constexpr const char *FIELD_NAMES = "group,position,subtone,rate,bank,start,end,loop,top,count,key,mode,"
				    "spanStart,spanEnd,looped,alternate,loopStart,loopEnd,reverse";

// The page is a display, like a terminal: control bytes of names show as
// '?' there, never as bytes that a browser would drop or fold.
constexpr bool SHOWN_ON_A_DISPLAY = true;

struct WebDisk {
	std::vector<std::uint8_t> image;
	DiskDamage damage;
	DiskType type = DISK_UNKNOWN;
	bool listed = false;
	DiskDirectory dir{};
	std::string text;                // the last text handed out
	std::vector<std::uint8_t> bytes; // the last WAV file made
	// The names of an export of every tone, by the POSIX and the
	// Windows rule, made when first asked for.
	std::array<std::array<std::string, TONE_SLOTS>, 2> names;
	std::array<bool, 2> named{};
};

WebDisk disk;

// The files of a KryoFlux stream set, given one by one: that of cylinder
// c, head h at 2c + h, a file not given empty, as decode_kryoflux_set
// takes them.
std::vector<std::vector<std::uint8_t>> stream_files;
std::size_t stream_file_size = 0;

const char *hand_out(std::string text)
{
	disk.text = std::move(text);
	return disk.text.c_str();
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
	return t != nullptr && t->subtone == 0 ? t : nullptr;
}

// The file name of an original tone in an export of every tone; empty
// for none.
const std::string &export_name(int slot, bool windows)
{
	if (!disk.named[windows]) {
		disk.names[windows] = export_file_names(disk.image, disk.dir, windows);
		disk.named[windows] = true;
	}
	static const std::string none;
	return original_tone(slot) != nullptr ? disk.names[windows][slot] : none;
}

void write_playback(const ToneRecord &t, std::int32_t *out)
{
	SampleSpan span = sample_span(t, 0);
	SamplerInfo info =
		tone_sampler_info(t, static_cast<std::uint32_t>(tone_sample_rate(t)), span.start, span.end);
	out[FIELD_SPAN_START] = span.start;
	out[FIELD_SPAN_END] = span.end;
	out[FIELD_LOOPED] = info.looped;
	out[FIELD_ALTERNATE] = info.looped && info.loop_type == SMPL_LOOP_ALTERNATING;
	out[FIELD_LOOP_START] = span.start + static_cast<std::int32_t>(info.loop_start);
	out[FIELD_LOOP_END] =
		info.looped ? span.start + static_cast<std::int32_t>(info.loop_end) + 1 : span.end;
	out[FIELD_REVERSE] = t.loop_mode == LOOP_REVERSE;
}

// Takes what a decoder made of the file (or of a KryoFlux set) as the disk
// the other calls read.  Returns a WebLoadStatus; for WEB_UNDECODABLE,
// tonerip_text() holds the reason.
int take_decoded(Result<DecodedImage> decoded)
{
	disk.image.clear();
	if (!decoded.ok()) {
		hand_out(decoded.reason());
		return WEB_UNDECODABLE;
	}
	disk.image = std::move(decoded.value().image);
	disk.damage = std::move(decoded.value().damage);
	disk.type = detect_disk_type(disk.image);
	if (disk.type == DISK_UNKNOWN)
		return WEB_NOT_A_DISK;
	disk.listed = load_directory(disk.image, disk.dir) == 0;
	return disk.listed ? WEB_LISTED : WEB_NO_DIRECTORY;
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

std::string tone_number_text(int slot)
{
	ToneNumber n = slot_to_tone_number(slot);
	return std::to_string(n.group) + std::to_string(n.position);
}

} // namespace

extern "C" {

// The names of the numbers tonerip_tone_fields writes, in its order,
// joined by commas.
EMSCRIPTEN_KEEPALIVE const char *tonerip_field_names()
{
	return FIELD_NAMES;
}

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
	return disk.image.data();
}

// Reads the file in the buffer as the command line would.  Returns a
// WebLoadStatus; for WEB_UNDECODABLE, tonerip_text() holds the reason.
EMSCRIPTEN_KEEPALIVE int tonerip_load()
{
	return take_decoded(decode_image_file(std::move(disk.image)));
}

// The warning of tonerip -l for the sectors of the disk that could not be
// read well; empty when there are none.
EMSCRIPTEN_KEEPALIVE const char *tonerip_disk_warning()
{
	return hand_out(disk.damage.empty() ? std::string() : disk_damage_warning(disk.damage));
}

// The warning of tonerip -x (with raw nonzero, -r) for an original tone
// whose samples come from damaged sectors; empty for none.
EMSCRIPTEN_KEEPALIVE const char *tonerip_tone_warning(int slot, int raw)
{
	const ToneRecord *t = original_tone(slot);
	DamageSeen seen = t != nullptr ? tone_damage(disk.damage, *t, raw) : DamageSeen{nullptr, 0};
	return hand_out(seen.first != nullptr ? tone_damage_warning(slot, seen) : std::string());
}

// The text tonerip_load or a failed tonerip_render left.
EMSCRIPTEN_KEEPALIVE const char *tonerip_text()
{
	return disk.text.c_str();
}

// The listing of the loaded disk, byte for byte what tonerip -l prints.
EMSCRIPTEN_KEEPALIVE const char *tonerip_listing()
{
	return hand_out(listing_text(disk.type, disk.listed ? &disk.dir : nullptr, SHOWN_ON_A_DISPLAY));
}

// The first line of the listing without its line feed: the kind and the
// quoted disk name.
EMSCRIPTEN_KEEPALIVE const char *tonerip_disk_title()
{
	std::string text = listing_text(disk.type, disk.listed ? &disk.dir : nullptr, SHOWN_ON_A_DISPLAY);
	return hand_out(text.substr(0, text.find('\n')));
}

// Writes the TONE_FIELDS numbers of a used slot to out; returns 0, or 1
// for an empty slot or none.  Points are as stored, not held to the
// segments.
EMSCRIPTEN_KEEPALIVE int tonerip_tone_fields(int slot, std::int32_t *out)
{
	const ToneRecord *t = used_tone(slot);
	if (t == nullptr)
		return 1;
	ToneNumber n = slot_to_tone_number(slot);
	out[FIELD_GROUP] = n.group;
	out[FIELD_POSITION] = n.position;
	out[FIELD_SUBTONE] = t->subtone != 0;
	out[FIELD_RATE] = tone_sample_rate(*t);
	out[FIELD_BANK] = t->wave_bank != 0;
	out[FIELD_START] = read_point24(t->start_point);
	out[FIELD_END] = read_point24(t->end_point);
	out[FIELD_LOOP] = read_point24(t->loop_point);
	out[FIELD_SEGMENT_TOP] = t->segment_top;
	out[FIELD_SEGMENT_COUNT] = t->segment_count;
	out[FIELD_ORIGINAL_KEY] = t->original_key;
	out[FIELD_LOOP_MODE] = t->loop_mode;
	write_playback(*t, out);
	return 0;
}

// The fields of a used slot's listing line as it shows them, in its
// order (listing_tone_fields), each ended by a line feed, which no
// shown name holds; empty for an empty slot.
EMSCRIPTEN_KEEPALIVE const char *tonerip_listing_fields(int slot)
{
	const ToneRecord *t = used_tone(slot);
	std::string text;
	if (t != nullptr)
		for (const std::string &field : listing_tone_fields(slot, *t, SHOWN_ON_A_DISPLAY))
			text += field + '\n';
	return hand_out(std::move(text));
}

// How a used slot's tone plays past its loop point, in the page's
// words: "forward", "alternate", "one-shot", "reverse", or "none" for
// any other loop mode byte; empty for an empty slot.
EMSCRIPTEN_KEEPALIVE const char *tonerip_loop_mode_word(int slot)
{
	const ToneRecord *t = used_tone(slot);
	if (t == nullptr)
		return hand_out(std::string());
	switch (t->loop_mode) {
	case LOOP_FORWARD:
		return hand_out("forward");
	case LOOP_ALTERNATE:
		return hand_out("alternate");
	case LOOP_ONE_SHOT:
		return hand_out("one-shot");
	case LOOP_REVERSE:
		return hand_out("reverse");
	default:
		return hand_out("none");
	}
}

// The name of a used slot as the listing shows it; empty for none.
EMSCRIPTEN_KEEPALIVE const char *tonerip_tone_name(int slot)
{
	const ToneRecord *t = used_tone(slot);
	return hand_out(t != nullptr ? shown_field(t->name, SHOWN_ON_A_DISPLAY) : std::string());
}

// The file name of an original tone as tonerip -x gives it in an export
// of every tone into an empty folder, by the Windows rule with windows
// nonzero, else by the POSIX rule.  Empty for a slot that holds no
// original tone, or whose two names earlier tones took.
EMSCRIPTEN_KEEPALIVE const char *tonerip_file_name(int slot, int windows)
{
	return hand_out(export_name(slot, windows != 0));
}

// Whether that name is UTF-8 beyond ASCII, as a ZIP archive marks it.
EMSCRIPTEN_KEEPALIVE int tonerip_file_name_is_utf8(int slot, int windows)
{
	return is_utf8_beyond_ascii(export_name(slot, windows != 0));
}

// Makes the WAV file of an original tone as tonerip -x writes it (-r with
// raw nonzero, -s with loop_and_key nonzero) and returns its first byte;
// tonerip_bytes_size() is its length.  nullptr when the slot holds no
// original tone or the image lacks its segments; tonerip_text() then
// holds the reason, empty for the first.
EMSCRIPTEN_KEEPALIVE const std::uint8_t *tonerip_render(int slot, int raw, int loop_and_key)
{
	disk.bytes.clear();
	disk.text.clear();
	const ToneRecord *t = original_tone(slot);
	if (t == nullptr)
		return nullptr;
	std::span<const std::uint8_t> run = tone_wave_run(disk.image, *t);
	if (run.empty()) {
		hand_out(missing_segments_reason(disk.image));
		return nullptr;
	}
	SampleSpan span = sample_span(*t, raw);
	disk.bytes.reserve(WAV_HEADER_BYTES + 2 * static_cast<std::size_t>(span.end - span.start));
	auto collect = [](std::span<const std::uint8_t> block) {
		disk.bytes.insert(disk.bytes.end(), block.begin(), block.end());
		return 0;
	};
	render_tone_wav(*t, run, ToneWavOptions{.raw_mode = raw != 0, .loop_and_key = loop_and_key != 0},
			collect);
	return disk.bytes.data();
}

EMSCRIPTEN_KEEPALIVE std::size_t tonerip_bytes_size()
{
	return disk.bytes.size();
}

// Where the samples begin in a WAV file that tonerip_render makes
// without the smpl chunk: after its header.
EMSCRIPTEN_KEEPALIVE std::size_t tonerip_wav_samples_at()
{
	return WAV_HEADER_BYTES;
}

// The name of the KryoFlux set that a file named name holding the size
// bytes at bytes belongs to, the name of the set's first file, as the
// command line finds the set of a file it is given; empty when it belongs
// to none and is read by what it holds.
EMSCRIPTEN_KEEPALIVE const char *tonerip_stream_set_name(const char *name, const std::uint8_t *bytes,
							 std::size_t size)
{
	std::vector<std::string> set = kryoflux_set_of(name, std::span<const std::uint8_t>(bytes, size));
	return hand_out(set.empty() ? std::string() : set.front());
}

// Forgets the files of a set given before.
EMSCRIPTEN_KEEPALIVE void tonerip_stream_set_begin()
{
	stream_files.assign(KRYOFLUX_SET_FILES, {});
}

// Makes room for the file named name of the set, of size bytes (no more
// than the decoder reads of one), which the caller writes at the pointer
// returned; nullptr for a name of no set.
EMSCRIPTEN_KEEPALIVE std::uint8_t *tonerip_stream_file_buffer(const char *name, std::size_t size)
{
	std::vector<std::string> set = kryoflux_set_paths(name);
	auto at = std::find(set.begin(), set.end(), name);
	if (at == set.end() || stream_files.size() != set.size())
		return nullptr;
	std::vector<std::uint8_t> &file = stream_files[static_cast<std::size_t>(at - set.begin())];
	file.resize(std::min(size, kryoflux_file_limit()));
	stream_file_size = file.size();
	return file.data();
}

// How many bytes the last tonerip_stream_file_buffer made room for.
EMSCRIPTEN_KEEPALIVE std::size_t tonerip_stream_file_size()
{
	return stream_file_size;
}

// Reads the set given as one disk, as tonerip_load reads a file.
EMSCRIPTEN_KEEPALIVE int tonerip_load_stream_set()
{
	disk = WebDisk{};
	return take_decoded(decode_kryoflux_set(std::move(stream_files)));
}

// The raw image the loaded file was decoded to, so that the page can tell
// two files that hold the same disk; tonerip_image_size() is its length.
EMSCRIPTEN_KEEPALIVE const std::uint8_t *tonerip_image()
{
	return disk.image.data();
}

EMSCRIPTEN_KEEPALIVE std::size_t tonerip_image_size()
{
	return disk.image.size();
}

// The kind of the loaded disk as the listing's first line begins with it:
// "S-550 disk", or "Unknown disk".
EMSCRIPTEN_KEEPALIVE const char *tonerip_disk_kind()
{
	return hand_out(listing_kind_text(disk.type));
}

// The disk name as the listing shows it, without its quotes; empty when
// the directory was not read.
EMSCRIPTEN_KEEPALIVE const char *tonerip_disk_name()
{
	return hand_out(disk.listed ? shown_field(disk.dir.disk_name, SHOWN_ON_A_DISPLAY) : std::string());
}

// The MIDI note a used slot's tone was recorded at, as -s writes it in
// the smpl chunk: its key byte, or middle C for a byte that is no note.
// The page's keyboard plays the tone at its own pitch on this key; -1
// for an empty slot.
EMSCRIPTEN_KEEPALIVE int tonerip_unity_note(int slot)
{
	const ToneRecord *t = used_tone(slot);
	return t != nullptr ? static_cast<int>(tone_sampler_info(*t, tone_sample_rate(*t), 0, 0).unity_note)
			    : -1;
}

// The key of a used slot's tone as the page shows it (key_text); empty
// for an empty slot.
EMSCRIPTEN_KEEPALIVE const char *tonerip_key_text(int slot)
{
	const ToneRecord *t = used_tone(slot);
	return hand_out(t != nullptr ? key_text(*t) : std::string());
}

// What a used slot holds, in the catalogue's words: "original", or
// "subtone of 11" (subtone_of), or "subtone" where no original is found.
// Empty for an empty slot.
EMSCRIPTEN_KEEPALIVE const char *tonerip_tone_kind_text(int slot)
{
	const ToneRecord *t = used_tone(slot);
	if (t == nullptr)
		return hand_out(std::string());
	if (t->subtone == 0)
		return hand_out("original");
	int of = subtone_of(slot);
	return hand_out(of < 0 ? std::string("subtone") : "subtone of " + tone_number_text(of));
}

// What to do about the file tonerip_load refused (WEB_UNDECODABLE) for
// the reason tonerip_text() holds, where there is something to do: of a
// file written with its sides swapped, to convert it again.  Else empty.
EMSCRIPTEN_KEEPALIVE const char *tonerip_refusal_advice()
{
	return hand_out(swapped_sides_advice(disk.text));
}

// Of a file named name given alone that is one of the KryoFlux set
// set_name (tonerip_stream_set_name), the words that ask for the rest.
EMSCRIPTEN_KEEPALIVE const char *tonerip_lone_stream_file_text(const char *name, const char *set_name)
{
	return hand_out(lone_stream_file_advice(name, set_name));
}

// Of a disk whose directory was read and that holds no original tone:
// what the page says in place of its tones, for nothing would be saved.
EMSCRIPTEN_KEEPALIVE const char *tonerip_no_tones_text()
{
	bool any = false;
	for (int slot = 0; slot < TONE_SLOTS; slot++)
		any = any || original_tone(slot) != nullptr;
	return hand_out(any ? std::string() : "this disk holds no tones: there is nothing to play or save");
}

// Whether a file of this name would be one of a KryoFlux stream set, were
// its bytes a stream: so the page hands the core the bytes of such files
// alone to ask tonerip_stream_set_name.
EMSCRIPTEN_KEEPALIVE int tonerip_named_like_stream_file(const char *name)
{
	return !kryoflux_set_paths(name).empty();
}

// How many of a raw image's first bytes the catalogue reads: the kind,
// the disk name and the tone directory, which end before the first wave
// bank.  A library of raw images is catalogued from these alone.
constexpr std::size_t CATALOGUE_HEAD_BYTES = DIRECTORY_OFFSET + TONE_SLOTS * TONE_RECORD_BYTES;
static_assert(CATALOGUE_HEAD_BYTES <= BANK_A_OFFSET);

// How many bytes of a file the catalogue needs, by its first bytes (the
// first CATALOGUE_HEAD_BYTES, or all of a shorter file): of a raw image,
// those; of a container, which is decoded whole, all (0).
EMSCRIPTEN_KEEPALIVE std::size_t tonerip_catalogue_head(const std::uint8_t *first, std::size_t size)
{
	return container_kind(std::span<const std::uint8_t>(first, size)) == CONTAINER_RAW
		       ? CATALOGUE_HEAD_BYTES
		       : 0;
}

EMSCRIPTEN_KEEPALIVE std::size_t tonerip_catalogue_head_bytes()
{
	return CATALOGUE_HEAD_BYTES;
}

// A fingerprint of the loaded disk's raw image, its first
// CATALOGUE_HEAD_BYTES, so that the page compares byte for byte only the
// images of the same fingerprint, and reads and copies out none of the
// others: FNV-1a over its 64-bit words (the machine's order: the
// fingerprint is never kept), folded to 32 bits.
EMSCRIPTEN_KEEPALIVE std::uint32_t tonerip_image_fingerprint()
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

// The catalogue's view of every used slot of the loaded disk in one text,
// so that a library of many disks costs one call per disk: a line per
// slot, its fields split by tabs, which no shown name holds: the slot, 1
// for a subtone, the rate in Hz, the number of samples -x writes, the
// tone number, the name, the listing's rate word, the key (key_text), the
// loop mode word and the kind (tonerip_tone_kind_text).
EMSCRIPTEN_KEEPALIVE const char *tonerip_catalogue_tones()
{
	std::string text;
	for (int slot = 0; slot < TONE_SLOTS; slot++) {
		const ToneRecord *t = used_tone(slot);
		if (t == nullptr)
			continue;
		ListingToneFields fields = listing_tone_fields(slot, *t, SHOWN_ON_A_DISPLAY);
		SampleSpan span = sample_span(*t, 0);
		std::string mode = tonerip_loop_mode_word(slot);
		std::string kind = tonerip_tone_kind_text(slot);
		text += std::to_string(slot) + '\t' + (t->subtone != 0 ? "1" : "0") + '\t' +
			std::to_string(tone_sample_rate(*t)) + '\t' + std::to_string(span.end - span.start) +
			'\t' + fields[LISTING_NUMBER] + '\t' + fields[LISTING_NAME] + '\t' +
			fields[LISTING_RATE] + '\t' + key_text(*t) + '\t' + mode + '\t' + kind + '\n';
	}
	return hand_out(std::move(text));
}

} // extern "C"
