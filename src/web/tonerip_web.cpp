// The web page's view of the core: a small C interface that the page's
// script calls through WebAssembly.  The page hands over a file's bytes;
// everything after that (the listing, the names, the WAV bytes) comes from
// the same functions as the command line's, so the page shows and saves
// what tonerip -l and tonerip -x would.
//
// One disk is open at a time.  Text and bytes come back as pointers into
// buffers held here, valid until the next call that fills the same buffer;
// the script copies them out at once.
#include "export/tone_export.hpp"
#include "export/tone_wav.hpp"
#include "export/wav_writer.hpp"
#include "image/decode_image.hpp"
#include "image/disk_damage.hpp"
#include "image/disk_image.hpp"
#include "image/listing_text.hpp"
#include "image/shown_name.hpp"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

// What tonerip_load found.
enum WebLoadStatus : int {
	WEB_LISTED = 0,      // kind known and directory read: the tones are there
	WEB_NOT_LISTED = 1,  // no sampler disk, or one whose directory is cut off
	WEB_UNDECODABLE = 2, // a container that cannot be decoded
};

// The fields of a used slot, in the order tonerip_tone_fields writes them.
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
	TONE_FIELDS,
};

// The page is a display, like a terminal: control bytes of names show as
// '?' there, never as bytes that a browser would drop or fold.
constexpr bool SHOWN_ON_A_DISPLAY = true;

// Downloads get the names the command line gives on Linux and macOS; a
// browser on Windows makes them fit its own rules as it saves them.
constexpr bool COMMAND_LINE_NAMES = false;

struct WebDisk {
	std::vector<std::uint8_t> image;
	DiskDamage damage;
	DiskType type = DISK_UNKNOWN;
	bool listed = false;
	DiskDirectory dir{};
	std::string text;                // the last text handed out
	std::vector<std::uint8_t> bytes; // the last WAV file made
};

WebDisk disk;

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

} // namespace

extern "C" {

// Takes the size bytes of a file at bytes (the caller's; copied here) and
// reads it as the command line would.  Returns a WebLoadStatus; for
// WEB_UNDECODABLE, tonerip_text() holds the reason.
EMSCRIPTEN_KEEPALIVE int tonerip_load(const std::uint8_t *bytes, std::size_t size)
{
	disk = WebDisk{};
	Result<DecodedImage> decoded = decode_image_file(std::vector<std::uint8_t>(bytes, bytes + size));
	if (!decoded.ok()) {
		hand_out(decoded.reason());
		return WEB_UNDECODABLE;
	}
	disk.image = std::move(decoded.value().image);
	disk.damage = std::move(decoded.value().damage);
	disk.type = detect_disk_type(disk.image);
	disk.listed = disk.type != DISK_UNKNOWN && load_directory(disk.image, disk.dir) == 0;
	return disk.listed ? WEB_LISTED : WEB_NOT_LISTED;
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
	return 0;
}

// The name of a used slot as the listing shows it; empty for none.
EMSCRIPTEN_KEEPALIVE const char *tonerip_tone_name(int slot)
{
	const ToneRecord *t = used_tone(slot);
	return hand_out(t != nullptr ? shown_field(t->name, SHOWN_ON_A_DISPLAY) : std::string());
}

// The file name of an original tone as tonerip -x chooses it: the first
// candidate "<base>.wav" (which 0), or the second "<group><position>
// <base>.wav" (which 1) for a first name already taken.  Empty for a slot
// that holds no original tone.
EMSCRIPTEN_KEEPALIVE const char *tonerip_file_name(int slot, int which)
{
	const ToneRecord *t = original_tone(slot);
	if (t == nullptr)
		return hand_out(std::string());
	ToneFileNames names = tone_file_names(*t, slot, COMMAND_LINE_NAMES);
	return hand_out(which == 0 ? names.first : names.second);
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
	render_tone_wav(*t, run, ToneWavOptions{raw, loop_and_key}, collect);
	return disk.bytes.data();
}

EMSCRIPTEN_KEEPALIVE std::size_t tonerip_bytes_size()
{
	return disk.bytes.size();
}

} // extern "C"
