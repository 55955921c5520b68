// The reference states the format again from its description, in the
// plainest terms: no shared constants, no fast paths.
#include "reference.hpp"

#include <algorithm>
#include <cstdio>

namespace {

using Image = std::span<const std::uint8_t>;

constexpr std::size_t KIND_AT = 4;
constexpr std::size_t NAME_AT = 0x10C33;
constexpr std::size_t RECORDS_AT = 0x10E00;
constexpr std::size_t RECORD_SIZE = 128;
constexpr std::size_t RECORDS_END = RECORDS_AT + 32 * RECORD_SIZE;
constexpr std::size_t BANK_A_AT = 0x12000;
constexpr std::size_t BANK_B_AT = 0x63000;
constexpr std::size_t SEGMENT_SIZE = 18432;
constexpr long SEGMENT_LENGTH = 12288; // samples
constexpr std::size_t WHOLE_DISK = 80 * 2 * 9 * 512;

struct Tone {
	std::string name; // all eight bytes
	bool subtone;
	bool slow; // 15 kHz
	int key;
	bool bank_b;
	int top;
	int count;
	long start, end, loop;
	int loop_mode;
};

long point(Image r, std::size_t at)
{
	return long(r[at]) * 65536 + long(r[at + 1]) * 256 + long(r[at + 2]);
}

Tone tone_at(Image image, int slot)
{
	Image r = image.subspan(RECORDS_AT + std::size_t(slot) * RECORD_SIZE, RECORD_SIZE);
	Tone t;
	t.name.assign(reinterpret_cast<const char *>(r.data()), 8);
	t.subtone = r[10] != 0;
	t.slow = r[11] != 0;
	t.key = r[12];
	t.bank_b = r[13] != 0;
	t.top = r[14];
	t.count = r[15];
	t.start = point(r, 16);
	t.end = point(r, 19);
	t.loop = point(r, 22);
	t.loop_mode = r[25];
	return t;
}

const char *kind(Image image)
{
	if (image.size() < 8 || image[0] != 0 || image[1] != 0 || image[2] != 0 || image[3] != 0)
		return nullptr;
	std::string sig(reinterpret_cast<const char *>(image.data() + KIND_AT), 4);
	if (sig == "S-50")
		return "S-50";
	if (sig == "S550")
		return "S-550";
	if (sig == "S330")
		return "S-330";
	if (sig == "W-30")
		return "W-30";
	return nullptr;
}

std::string number(int slot)
{
	return std::string(1, char('1' + slot / 8)) + char('1' + slot % 8);
}

// Up to the first zero byte, then (only in a name without one) no
// trailing blanks but the first character; blanks and both slashes
// become underscores.
std::string base_name(const std::string &field)
{
	std::string name = field.substr(0, field.find('\0'));
	if (name.size() == field.size())
		while (name.size() > 1 && name.back() == ' ')
			name.pop_back();
	for (char &c : name)
		if (c == ' ' || c == '/' || c == '\\')
			c = '_';
	return name;
}

void put16(std::string &s, unsigned v)
{
	s += char(v & 0xFF);
	s += char(v >> 8 & 0xFF);
}

void put32(std::string &s, unsigned long v)
{
	put16(s, unsigned(v & 0xFFFF));
	put16(s, unsigned(v >> 16));
}

// The "smpl" chunk: the key when it is a MIDI note, else 60; the loop
// from the loop point to the end point, its last sample included, when
// the mode is forward (0) or alternate (1) and it lies among the samples
// written, first up to last.
std::string smpl_chunk(const Tone &t, unsigned rate, long first, long last)
{
	bool looped =
		(t.loop_mode == 0 || t.loop_mode == 1) && first <= t.loop && t.loop < t.end && t.end <= last;
	std::string s = "smpl";
	put32(s, looped ? 60 : 36);
	put32(s, 0); // manufacturer
	put32(s, 0); // product
	put32(s, rate == 30000 ? 33333 : 66667);
	put32(s, t.key <= 127 ? unsigned(t.key) : 60);
	put32(s, 0); // pitch fraction
	put32(s, 0); // SMPTE format
	put32(s, 0); // SMPTE offset
	put32(s, looped ? 1 : 0);
	put32(s, 0); // sampler data
	if (looped) {
		put32(s, 0); // cue point
		put32(s, unsigned(t.loop_mode));
		put32(s, static_cast<unsigned long>(t.loop - first));
		put32(s, static_cast<unsigned long>(t.end - 1 - first));
		put32(s, 0); // fraction
		put32(s, 0); // play count
	}
	return s;
}

// The samples first up to last of the run, widened to 16 bits.  Two
// samples share each group of three bytes: the even one is the first byte
// and the high nibble of the middle one, the odd one the third byte and
// the middle one's low nibble.
void put_samples(std::string &s, Image run, long first, long last)
{
	for (long pair = first / 2; pair < (last + 1) / 2; pair++) {
		unsigned a = run[std::size_t(pair) * 3];
		unsigned m = run[std::size_t(pair) * 3 + 1];
		unsigned b = run[std::size_t(pair) * 3 + 2];
		if (2 * pair >= first)
			put16(s, (a << 4 | m >> 4) * 16);
		if (2 * pair + 1 < last)
			put16(s, (b << 4 | (m & 15)) * 16);
	}
}

std::string wav_file(Image run, unsigned rate, long first, long last, const std::string &tail)
{
	unsigned long data = 2 * static_cast<unsigned long>(last - first);
	std::string s;
	s.reserve(44 + data + tail.size());
	s += "RIFF";
	put32(s, 36 + data + tail.size());
	s += "WAVEfmt ";
	put32(s, 16);
	put16(s, 1); // PCM
	put16(s, 1); // mono
	put32(s, rate);
	put32(s, 2 * rate);
	put16(s, 2);
	put16(s, 16);
	s += "data";
	put32(s, data);
	put_samples(s, run, first, last);
	return s + tail;
}

// Where a tone's samples lie, and the span of them its file holds.
struct ToneSpan {
	std::size_t at, size; // the segments' bytes in the image
	long first, last;     // samples
};

ToneSpan tone_span(const Tone &t, bool raw)
{
	ToneSpan s;
	s.at = (t.bank_b ? BANK_B_AT : BANK_A_AT) + std::size_t(t.top) * SEGMENT_SIZE;
	s.size = std::size_t(t.count) * SEGMENT_SIZE;
	long samples = t.count * SEGMENT_LENGTH;
	s.first = raw ? 0 : std::min(t.start, samples);
	s.last = raw ? samples : std::max(s.first, std::min(t.end, samples));
	return s;
}

// A tone's file, or why its samples are not in the image; and the bytes
// of the image its samples come from.
struct ToneFile {
	std::string missing;
	std::string bytes;
	std::size_t begin = 0, end = 0;
};

ToneFile tone_file(Image image, const Tone &t, bool raw, bool smpl)
{
	ToneFile f;
	ToneSpan s = tone_span(t, raw);
	if (s.at + s.size > image.size()) {
		f.missing = image.size() >= WHOLE_DISK ? "wave data past the end of the image"
						       : "image too short";
		return f;
	}
	unsigned rate = t.slow ? 15000 : 30000;
	std::string tail = smpl ? smpl_chunk(t, rate, s.first, s.last) : "";
	f.bytes = wav_file(image.subspan(s.at, s.size), rate, s.first, s.last, tail);
	f.begin = s.at + std::size_t(s.first / 2) * 3;
	f.end = s.at + std::size_t((s.last + 1) / 2) * 3;
	return f;
}

bool is_original(const Tone &t)
{
	return t.count != 0 && !t.subtone;
}

std::string listing_line(int slot, const Tone &t)
{
	char line[160];
	std::snprintf(line, sizeof line, "%s: '%s' %s %s, bank: %c, S:%06ld, E:%06ld, L:%06ld (%d,%d)\n",
		      number(slot).c_str(), t.name.substr(0, t.name.find('\0')).c_str(),
		      t.subtone ? "subtone, " : "origtone,", t.slow ? "15kHz" : "30kHz", t.bank_b ? 'B' : 'A',
		      t.start, t.end, t.loop, t.top, t.count);
	return line;
}

} // namespace

ExpectedRun expected_listing(Image image)
{
	ExpectedRun r;
	const char *k = kind(image);
	r.out = std::string(k != nullptr ? k : "Unknown") + " disk";
	if (k != nullptr && image.size() >= RECORDS_END) {
		std::string name(reinterpret_cast<const char *>(image.data() + NAME_AT), 12);
		r.out += " '" + name.substr(0, name.find('\0')) + "'\n";
		for (int slot = 0; slot < 32; slot++) {
			Tone t = tone_at(image, slot);
			if (t.count != 0)
				r.out += listing_line(slot, t);
		}
	}
	r.out += "\n";
	return r;
}

std::vector<int> every_slot()
{
	std::vector<int> slots;
	for (int slot = 0; slot < 32; slot++)
		slots.push_back(slot);
	return slots;
}

namespace {

// What a tone's warning begins with: its number and its file's name.
std::string tone_said(const ExportSetting &run, int slot, const std::string &name)
{
	return run.progname + ": " + run.image_name + ": tone " + number(slot) + " (" + name + "): ";
}

// A count as the program writes it: 9,180.
std::string with_thousands(int n)
{
	std::string count = std::to_string(n);
	if (n >= 1000)
		count.insert(count.size() - 3, ",");
	return count;
}

// How many sectors hold the bytes from begin to end, or 0 when one of
// them gave bytes (sound, or read with an error): a tone of which no
// sector gave any is not written.
int sectors_unread(const ExportSetting &run, std::size_t begin, std::size_t end)
{
	if (begin >= end)
		return 0;
	int sectors = 0;
	for (std::size_t at = begin / 512 * 512; at < end; at += 512) {
		auto d = std::find_if(run.damage.begin(), run.damage.end(),
				      [&](const DamagedBytes &x) { return x.at == at; });
		if (d == run.damage.end() || d->bytes_kept)
			return 0;
		sectors++;
	}
	return sectors;
}

// A written tone whose samples' bytes from begin to end lie in damaged
// sectors gets one warning, which names the first of them.
void warn_of_damage(ExpectedRun &r, const ExportSetting &run, int slot, const std::string &name,
		    std::size_t begin, std::size_t end)
{
	const DamagedBytes *first = nullptr;
	int more = 0;
	for (const DamagedBytes &d : run.damage) {
		if (begin >= end || d.at >= end || d.at + 512 <= begin)
			continue;
		if (first == nullptr)
			first = &d;
		else
			more++;
	}
	if (first == nullptr)
		return;
	r.err += tone_said(run, slot, name) + first->text;
	if (more != 0)
		r.err += " and " + std::to_string(more) + " more";
	r.err += "\n";
	r.status = 1;
}

} // namespace

ExpectedRun expected_export(Image image, const ExportSetting &run)
{
	ExpectedRun r;
	r.files = run.before;
	const std::set<std::string> &directories = run.directories;
	const std::string &progname = run.progname;
	bool overwrite = run.overwrite;
	bool raw = run.raw;
	if (kind(image) == nullptr || image.size() < RECORDS_END) {
		r.status = 1;
		return r;
	}
	auto taken = [&](const std::string &name) {
		return r.files.count(name) + directories.count(name) != 0;
	};
	// The files this run wrote, and for which slot: -X replaces only its
	// own slot's, never another tone's.
	std::map<std::string, int> written;
	auto written_for = [&](const std::string &name, int slot) {
		auto w = written.find(name);
		return w != written.end() && w->second == slot;
	};
	auto written_for_another = [&](const std::string &name, int slot) {
		return written.count(name) != 0 && !written_for(name, slot);
	};
	for (int slot : run.slots) {
		if (slot < 0 || slot > 31)
			continue;
		Tone t = tone_at(image, slot);
		if (!is_original(t))
			continue;
		std::string name = base_name(t.name) + ".wav";
		// Under -X a name from before the run is replaced, the second
		// as well as the first; the fixtures are images whose names no
		// tone can give.
		auto name_taken = [&](const std::string &n) {
			return overwrite ? written_for_another(n, slot) : taken(n);
		};
		if (name_taken(name)) {
			name = number(slot) + name;
			if (name_taken(name))
				continue;
		}
		r.out += number(slot) + " -> " + name + "\n";

		ToneFile f = tone_file(image, t, raw, run.smpl);
		if (!f.missing.empty()) {
			r.err += progname + ": " + name + ": " + f.missing + "\n";
			r.status = 1;
			continue;
		}
		if (int unread = sectors_unread(run, f.begin, f.end); unread != 0) {
			r.err += tone_said(run, slot, name) + "not written: " +
				 (unread == 1 ? std::string("its one sector could not be read")
					      : "none of its " + with_thousands(unread) +
							" sectors could be read") +
				 "\n";
			r.status = 1;
			continue;
		}
		// A file that fails, on the image or on the way, leaves an old
		// file of its name as it was.
		if (directories.count(name) != 0) { // only -X gets here
			r.err += progname + ": " + name + ": Is a directory\n";
			r.status = 1;
			continue;
		}
		const std::string &file = f.bytes;
		if (run.size_limit >= 0 && file.size() > static_cast<std::size_t>(run.size_limit)) {
			r.err += progname + ": " + name + ": File too large\n";
			r.status = 1;
			continue;
		}
		r.files[name] = file;
		written[name] = slot;
		warn_of_damage(r, run, slot, name, f.begin, f.end);
	}
	return r;
}

// Without the bytes that name the kind and the tone directory nothing of
// a disk can be read, so damage to any sector that holds one of them
// refuses it: the first such sector is named, and of a flux file how many
// of the 1,440 sectors of the disk were read well.  The disk's name is
// only shown: its sector may be damaged.
std::string expected_refusal(const std::vector<DamagedBytes> &damage, bool flux)
{
	struct Bytes {
		std::size_t at, size;
	};
	const Bytes vital[] = {{0, 8}, {RECORDS_AT, RECORDS_END - RECORDS_AT}};
	for (const DamagedBytes &d : damage)
		for (const Bytes &v : vital) {
			if (d.at >= v.at + v.size || d.at + 512 <= v.at)
				continue;
			if (!flux)
				return d.text;
			int read = 1440 - int(damage.size());
			return d.text + " (" + with_thousands(read) + " of the 1,440 sectors read)";
		}
	return "";
}

std::vector<ExpectedTone> expected_tones(Image image, bool raw, bool smpl)
{
	std::vector<ExpectedTone> tones;
	if (kind(image) == nullptr || image.size() < RECORDS_END)
		return tones;
	for (int slot = 0; slot < 32; slot++) {
		Tone t = tone_at(image, slot);
		if (!is_original(t))
			continue;
		ToneFile f = tone_file(image, t, raw, smpl);
		std::string name = base_name(t.name) + ".wav";
		tones.push_back({slot, name, number(slot) + name, f.missing, f.bytes});
	}
	return tones;
}

std::size_t expected_render_bytes(Image image)
{
	std::size_t bytes = 0;
	if (kind(image) == nullptr || image.size() < RECORDS_END)
		return bytes;
	for (int slot = 0; slot < 32; slot++) {
		Tone t = tone_at(image, slot);
		if (!is_original(t))
			continue;
		for (bool raw : {false, true}) {
			ToneSpan s = tone_span(t, raw);
			if (s.at + s.size <= image.size())
				bytes += 2 * std::size_t(s.last - s.first) * (raw ? 1 : 2);
		}
	}
	return bytes;
}
