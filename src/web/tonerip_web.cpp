// The web page's view of the core: a small C interface that the page's
// script calls through WebAssembly.  The page hands over a file's bytes;
// everything after that (the listing, the names, the WAV bytes) comes from
// the same functions as the command line's, so the page shows and saves
// what tonerip -l and tonerip -x would.
//
// One disk is open at a time.  Text and bytes come back as pointers into
// buffers held here, valid until the next call that fills the same buffer;
// the script copies them out at once.
#include "export/export_plan.hpp"
#include "export/smpl_chunk.hpp"
#include "export/tone_export.hpp"
#include "export/tone_wav.hpp"
#include "export/wav_writer.hpp"
#include "image/container/kryoflux_set.hpp"
#include "image/decode_image.hpp"
#include "image/disk_damage.hpp"
#include "image/disk_image.hpp"
#include "image/listing_text.hpp"
#include "image/shown_name.hpp"
#include "image/utf8.hpp"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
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
	// The plans of an export of every tone into an empty folder, by the
	// raw switch and the POSIX or the Windows rule, made when first
	// asked for.
	std::array<std::array<std::optional<std::vector<TonePlan>>, 2>, 2> plans;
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
	return t != nullptr && is_original_tone(*t) ? t : nullptr;
}

// The plan of an original tone in an export of every tone with the
// switches; nullptr for a slot that holds none.
const TonePlan *export_plan(int slot, bool raw, bool windows)
{
	if (!disk.listed)
		return nullptr;
	std::optional<std::vector<TonePlan>> &plans = disk.plans[raw][windows];
	if (!plans)
		plans = plan_export(ExportDisk{disk.image, disk.damage, disk.dir},
				    ExportSwitches{.raw_mode = raw, .windows_names = windows});
	auto at = std::find_if(plans->begin(), plans->end(),
			       [slot](const TonePlan &p) { return p.slot == slot; });
	return at != plans->end() ? &*at : nullptr;
}

// The file name of an original tone in an export of every tone; empty
// for none.
const std::string &export_name(int slot, bool windows)
{
	static const std::string none;
	const TonePlan *plan = export_plan(slot, false, windows);
	return plan != nullptr ? plan->file_name : none;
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
	DiskReading reading = read_disk(disk.image);
	disk.type = reading.type;
	if (disk.type == DISK_UNKNOWN)
		return WEB_NOT_A_DISK;
	disk.listed = reading.dir.has_value();
	if (disk.listed)
		disk.dir = *reading.dir;
	return disk.listed ? WEB_LISTED : WEB_NO_DIRECTORY;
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
	disk = WebDisk{};
	disk.image.resize(size);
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

// The warning of tonerip -x (with raw nonzero, -r; by the Windows rule
// with windows nonzero) for an original tone whose samples come from
// damaged sectors; empty for none.
EMSCRIPTEN_KEEPALIVE const char *tonerip_tone_warning(int slot, int raw, int windows)
{
	const TonePlan *plan = export_plan(slot, raw != 0, windows != 0);
	return hand_out(plan != nullptr ? plan->warning : std::string());
}

// Whether tonerip -x 11-48 into an empty folder (with raw nonzero, -r; by
// the Windows rule with windows nonzero) writes the file of the slot's
// tone: 1, or 0 with the reason in tonerip_text(), empty for a slot that
// holds no original tone or one whose two names earlier tones took.
EMSCRIPTEN_KEEPALIVE int tonerip_tone_written(int slot, int raw, int windows)
{
	const TonePlan *plan = export_plan(slot, raw != 0, windows != 0);
	hand_out(plan != nullptr ? plan->reason : std::string());
	return plan != nullptr && plan->written;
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

} // extern "C"
