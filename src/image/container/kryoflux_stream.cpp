#include "image/container/kryoflux_stream.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

namespace {

constexpr std::uint8_t FLUX2_LAST = 0x07;
constexpr std::uint8_t NOP1 = 0x08;
constexpr std::uint8_t NOP3 = 0x0A;
constexpr std::uint8_t OVL16 = 0x0B;
constexpr std::uint8_t FLUX3 = 0x0C;
constexpr std::uint8_t OOB = 0x0D;
constexpr std::uint8_t FLUX1_FIRST = 0x0E;
constexpr std::uint32_t OVERFLOW_TICKS = 65536;

// An out-of-band block: 0x0D, its type, its size (16 bits, little-endian).
constexpr std::size_t OOB_HEADER_BYTES = 4;
constexpr std::size_t OOB_TYPE_AT = 1;
constexpr std::size_t OOB_SIZE_AT = 2;
constexpr std::uint8_t OOB_STREAM_INFO = 1;
constexpr std::uint8_t OOB_INDEX = 2;
constexpr std::uint8_t OOB_STREAM_END = 3;
constexpr std::uint8_t OOB_KFINFO = 4;
constexpr std::uint8_t OOB_END_OF_FILE = 0x0D;
// The payloads of the three kinds of block with numbers: 32-bit fields,
// the stream position first.
constexpr std::size_t FIELD_BYTES = 4;
constexpr std::size_t STREAM_INFO_BYTES = 2 * FIELD_BYTES;
constexpr std::size_t INDEX_BYTES = 3 * FIELD_BYTES;
constexpr std::size_t STREAM_END_BYTES = 2 * FIELD_BYTES;
constexpr std::size_t SAMPLE_COUNTER_AT = FIELD_BYTES;

// A sample clock is some tens of MHz; one far outside this would make
// every interval a thousand cells or none.
constexpr double LOWEST_CLOCK = 1e6;
constexpr double HIGHEST_CLOCK = 1e9;
constexpr std::string_view SAMPLE_CLOCK_NAME = "sck=";
constexpr std::string_view KFINFO_SEPARATOR = ", ";

std::uint32_t read_le32(std::span<const std::uint8_t> bytes, std::size_t at)
{
	return bytes[at] | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
	       static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
	       static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// A decimal number with an optional fraction ("24027428.5714286"), read
// without the C library, whose reading depends on the locale; a negative
// value when the text is no such number.
double read_decimal(std::string_view text)
{
	double value = 0;
	double scale = 1;
	bool fraction = false;
	bool digits = false;
	for (char c : text) {
		if (c == '.' && !fraction) {
			fraction = true;
		} else if (c >= '0' && c <= '9') {
			digits = true;
			if (fraction)
				value += (c - '0') * (scale /= 10);
			else
				value = value * 10 + (c - '0');
		} else {
			return -1;
		}
	}
	return digits ? value : -1;
}

// The sample clock named in a KFInfo block's text, if it names one.  The
// text may end in a zero byte.
std::string read_kfinfo(std::span<const std::uint8_t> payload, KryofluxStream &stream)
{
	std::string_view text(reinterpret_cast<const char *>(payload.data()), payload.size());
	text = text.substr(0, text.find('\0'));
	while (!text.empty()) {
		std::size_t end = text.find(KFINFO_SEPARATOR);
		std::string_view item = text.substr(0, end);
		text = end == std::string_view::npos ? std::string_view() : text.substr(end + KFINFO_SEPARATOR.size());
		if (!item.starts_with(SAMPLE_CLOCK_NAME))
			continue;
		double clock = read_decimal(item.substr(SAMPLE_CLOCK_NAME.size()));
		if (clock < LOWEST_CLOCK || clock > HIGHEST_CLOCK)
			return "KryoFlux sample clock " + std::string(item.substr(SAMPLE_CLOCK_NAME.size())) +
			       " is not a clock in Hz";
		stream.sample_clock = clock;
	}
	return {};
}

// Where the parse stands: the flux bytes so far, the stream byte at which
// each interval's codes began (to place index pulses, which may name a
// position the board sent before the block), and Ovl16's carry.
struct Reader {
	std::size_t at = 0;
	std::uint32_t position = 0;
	std::uint64_t carried = 0;
	std::vector<std::uint32_t> starts;
	std::uint32_t start = 0;
};

void add_interval(Reader &r, KryofluxStream &stream, std::uint32_t ticks, std::size_t code_bytes)
{
	std::uint64_t total = r.carried + ticks;
	stream.flux.push_back(static_cast<std::uint32_t>(
		std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max())));
	r.starts.push_back(r.start);
	r.carried = 0;
	r.position += static_cast<std::uint32_t>(code_bytes);
	r.start = r.position;
}

// The payload of a block with numbers must be its size, and its stream
// position that of the flux read so far (a position behind it, for an
// index, names an earlier interval).
std::string check_block(std::span<const std::uint8_t> payload, std::size_t size, const Reader &r,
			bool may_lag)
{
	if (payload.size() != size)
		return "KryoFlux block of " + std::to_string(payload.size()) + " bytes where " +
		       std::to_string(size) + " belong";
	std::uint32_t position = read_le32(payload, 0);
	if (position > r.position || (!may_lag && position != r.position))
		return "KryoFlux stream position " + std::to_string(position) + " where the flux has " +
		       std::to_string(r.position) + " bytes";
	return {};
}

// One out-of-band block; sets done at the end of the file.
std::string read_block(std::span<const std::uint8_t> file, Reader &r, KryofluxStream &stream,
		       std::vector<std::pair<std::uint32_t, std::uint32_t>> &indexes, bool &done)
{
	if (file.size() - r.at < OOB_HEADER_BYTES) {
		done = true;
		return {};
	}
	std::uint8_t type = file[r.at + OOB_TYPE_AT];
	std::size_t size = file[r.at + OOB_SIZE_AT] | static_cast<std::size_t>(file[r.at + OOB_SIZE_AT + 1]) << 8;
	if (type == OOB_END_OF_FILE) {
		stream.complete = true;
		done = true;
		return {};
	}
	std::size_t payload_at = r.at + OOB_HEADER_BYTES;
	if (size > file.size() - payload_at) {
		done = true; // cut inside the block
		return {};
	}
	std::span<const std::uint8_t> payload = file.subspan(payload_at, size);
	r.at = payload_at + size;
	switch (type) {
	case OOB_STREAM_INFO:
		return check_block(payload, STREAM_INFO_BYTES, r, false);
	case OOB_STREAM_END:
		// Its result code tells of a board that lost data or saw no
		// index; what it did send is still the drive's flux.
		return check_block(payload, STREAM_END_BYTES, r, false);
	case OOB_INDEX: {
		std::string error = check_block(payload, INDEX_BYTES, r, true);
		if (error.empty())
			indexes.emplace_back(read_le32(payload, 0), read_le32(payload, SAMPLE_COUNTER_AT));
		return error;
	}
	case OOB_KFINFO:
		return read_kfinfo(payload, stream);
	default:
		return "KryoFlux block of unknown type " + std::to_string(type);
	}
}

// One flux code at r.at; false when the file ends inside it.
bool read_code(std::span<const std::uint8_t> file, Reader &r, KryofluxStream &stream)
{
	std::uint8_t code = file[r.at];
	std::size_t left = file.size() - r.at;
	std::size_t bytes = 1;
	if (code >= FLUX1_FIRST) {
		add_interval(r, stream, code, 1);
	} else if (code <= FLUX2_LAST) {
		if (left < 2)
			return false;
		add_interval(r, stream, static_cast<std::uint32_t>(code) << 8 | file[r.at + 1], 2);
		bytes = 2;
	} else if (code == FLUX3) {
		if (left < 3)
			return false;
		add_interval(r, stream, static_cast<std::uint32_t>(file[r.at + 1]) << 8 | file[r.at + 2], 3);
		bytes = 3;
	} else if (code == OVL16) {
		r.carried += OVERFLOW_TICKS;
		r.position++;
	} else { // Nop1 to Nop3
		bytes = static_cast<std::size_t>(code - NOP1) + 1;
		if (left < bytes)
			return false;
		r.position += static_cast<std::uint32_t>(bytes);
	}
	r.at += bytes;
	return true;
}

} // namespace

std::string parse_kryoflux_stream(std::span<const std::uint8_t> file, KryofluxStream &stream)
{
	stream = KryofluxStream{};
	Reader r;
	std::vector<std::pair<std::uint32_t, std::uint32_t>> indexes; // position, sample counter
	bool done = false;
	while (!done && r.at < file.size()) {
		if (file[r.at] == OOB) {
			std::string error = read_block(file, r, stream, indexes, done);
			if (!error.empty())
				return error;
		} else if (!read_code(file, r, stream)) {
			break;
		}
	}
	if (indexes.empty())
		return "no index pulse in the KryoFlux stream";
	// An index belongs to the interval whose codes hold its position:
	// the last that began at or before it, or none yet when it lies where
	// the next one begins.
	for (auto [position, counter] : indexes) {
		std::size_t flux = stream.flux.size();
		if (position < r.start)
			flux = static_cast<std::size_t>(std::upper_bound(r.starts.begin(), r.starts.end(), position) -
							r.starts.begin()) -
			       1;
		stream.indexes.push_back({flux, counter});
	}
	return {};
}
