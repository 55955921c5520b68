#include "image/container/kryoflux_stream.hpp"

#include "image/little_endian.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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
std::optional<std::string> read_kfinfo(std::span<const std::uint8_t> payload, KryofluxStream &stream)
{
	std::string_view text(reinterpret_cast<const char *>(payload.data()), payload.size());
	text = text.substr(0, text.find('\0'));
	while (!text.empty()) {
		std::size_t end = text.find(KFINFO_SEPARATOR);
		std::string_view item = text.substr(0, end);
		text = end == std::string_view::npos ? std::string_view()
						     : text.substr(end + KFINFO_SEPARATOR.size());
		if (!item.starts_with(SAMPLE_CLOCK_NAME))
			continue;
		double clock = read_decimal(item.substr(SAMPLE_CLOCK_NAME.size()));
		if (clock < LOWEST_CLOCK || clock > HIGHEST_CLOCK)
			return "KryoFlux sample clock " + std::string(item.substr(SAMPLE_CLOCK_NAME.size())) +
			       " is not a clock in Hz";
		stream.sample_clock = clock;
	}
	return std::nullopt;
}

// Where a walk through the codes stands: the stream byte, the flux bytes
// so far (the stream position), Ovl16's carry, and the position at which
// the codes of the interval under way began.
struct Walk {
	std::size_t at = 0;
	std::uint32_t position = 0;
	std::uint64_t carried = 0;
	std::uint32_t start = 0;
};

struct Block {
	std::uint8_t type;
	std::span<const std::uint8_t> payload;
};

// One flux code at w.at, handing a whole interval to interval(ticks,
// start); false when the file ends inside the code.
template <typename OnInterval>
bool step_code(std::span<const std::uint8_t> file, Walk &w, OnInterval &interval)
{
	std::uint8_t code = file[w.at];
	std::size_t left = file.size() - w.at;
	std::size_t bytes = 1;
	std::uint32_t ticks = code;
	if (code <= FLUX2_LAST) {
		bytes = 2;
		if (left < bytes)
			return false;
		ticks = static_cast<std::uint32_t>(code) << 8 | file[w.at + 1];
	} else if (code == FLUX3) {
		bytes = 3;
		if (left < bytes)
			return false;
		ticks = static_cast<std::uint32_t>(file[w.at + 1]) << 8 | file[w.at + 2];
	} else if (code == OVL16) {
		w.carried += OVERFLOW_TICKS;
	} else if (code < FLUX1_FIRST) { // Nop1 to Nop3
		bytes = static_cast<std::size_t>(code - NOP1) + 1;
		if (left < bytes)
			return false;
	}
	w.at += bytes;
	w.position += static_cast<std::uint32_t>(bytes);
	if (code == OVL16 || (code >= NOP1 && code <= NOP3))
		return true;
	std::uint64_t total = w.carried + ticks;
	interval(static_cast<std::uint32_t>(
			 std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max())),
		 w.start);
	w.carried = 0;
	w.start = w.position;
	return true;
}

// Walks the stream from its start to its end-of-file block or its last
// whole code or block, handing every interval to interval(ticks, start)
// and every out-of-band block to block(Block, walk), which returns an
// error to stop at, or nothing.  Sets complete when the end-of-file block
// was met.
template <typename OnInterval, typename OnBlock>
std::optional<std::string> walk_stream(std::span<const std::uint8_t> file, OnInterval interval, OnBlock block,
				       bool &complete)
{
	Walk w;
	complete = false;
	while (w.at < file.size()) {
		// Most codes of a double-density track are Flux1: a run of them
		// goes by in locals.
		if (file[w.at] >= FLUX1_FIRST && w.carried == 0) {
			std::size_t at = w.at;
			std::uint32_t position = w.position;
			for (; at < file.size() && file[at] >= FLUX1_FIRST; at++, position++)
				interval(std::uint32_t{file[at]}, position);
			w.at = at;
			w.position = position;
			w.start = position;
			continue;
		}
		if (file[w.at] != OOB) {
			if (!step_code(file, w, interval))
				break;
			continue;
		}
		if (file.size() - w.at < OOB_HEADER_BYTES)
			break;
		std::uint8_t type = file[w.at + OOB_TYPE_AT];
		if (type == OOB_END_OF_FILE) {
			complete = true;
			break;
		}
		std::size_t size = read_le16(file, w.at + OOB_SIZE_AT);
		std::size_t payload_at = w.at + OOB_HEADER_BYTES;
		if (size > file.size() - payload_at)
			break; // cut inside the block
		w.at = payload_at + size;
		if (std::optional<std::string> error = block(Block{type, file.subspan(payload_at, size)}, w))
			return error;
	}
	return std::nullopt;
}

// The payload of a block with numbers must be its size, and its stream
// position that of the flux read so far (a position behind it, for an
// index, names an earlier interval).
std::optional<std::string> check_block(std::span<const std::uint8_t> payload, std::size_t size, const Walk &w,
				       bool may_lag)
{
	if (payload.size() != size)
		return "KryoFlux block of " + std::to_string(payload.size()) + " bytes where " +
		       std::to_string(size) + " belong";
	std::uint32_t position = read_le32(payload, 0);
	if (position > w.position || (!may_lag && position != w.position))
		return "KryoFlux stream position " + std::to_string(position) + " where the flux has " +
		       std::to_string(w.position) + " bytes";
	return std::nullopt;
}

// An index pulse as its block gives it, before it is placed.
struct IndexBlock {
	std::uint32_t position;
	std::uint32_t sample_counter;
};

// One out-of-band block of the stream.  An index whose position lies where
// the interval under way began belongs to that interval, the next to be
// stored; one sent later, naming an earlier position, waits in late.
std::optional<std::string> read_block(const Block &b, const Walk &w, KryofluxStream &stream,
				      std::uint64_t elapsed, std::vector<IndexBlock> &late)
{
	switch (b.type) {
	case OOB_STREAM_INFO:
		return check_block(b.payload, STREAM_INFO_BYTES, w, false);
	case OOB_STREAM_END:
		// Its result code tells of a board that lost data or saw no
		// index; what it did send is still the drive's flux.
		return check_block(b.payload, STREAM_END_BYTES, w, false);
	case OOB_INDEX: {
		if (std::optional<std::string> error = check_block(b.payload, INDEX_BYTES, w, true))
			return error;
		IndexBlock index{read_le32(b.payload, 0), read_le32(b.payload, SAMPLE_COUNTER_AT)};
		if (index.position >= w.start)
			stream.indexes.push_back(
				{stream.flux.size(), index.sample_counter, elapsed + index.sample_counter});
		else
			late.push_back(index);
		return std::nullopt;
	}
	case OOB_KFINFO:
		return read_kfinfo(b.payload, stream);
	default:
		return "KryoFlux block of unknown type " + std::to_string(b.type);
	}
}

// Places the index pulses sent after later flux: a second walk finds the
// interval whose codes hold each one's position.
void place_late_indexes(std::span<const std::uint8_t> file, std::vector<IndexBlock> &late,
			KryofluxStream &stream)
{
	std::stable_sort(late.begin(), late.end(),
			 [](const IndexBlock &a, const IndexBlock &b) { return a.position < b.position; });
	std::size_t next = 0;
	std::size_t count = 0;
	std::uint64_t elapsed = 0; // before the last interval
	std::uint32_t last = 0;
	// A position before the first interval's codes (in the Nop codes that
	// may lead the stream) belongs to the first interval, as an index sent
	// in time there would.
	auto place = [&](const IndexBlock &index) {
		std::size_t flux = count == 0 ? 0 : count - 1;
		stream.indexes.push_back({flux, index.sample_counter, elapsed + index.sample_counter});
	};
	auto interval = [&](std::uint32_t ticks, std::uint32_t start) {
		// The interval before this one ends where this one starts.
		for (; next < late.size() && late[next].position < start; next++)
			place(late[next]);
		elapsed += last;
		last = ticks;
		count++;
	};
	auto no_block = [](const Block &, const Walk &) { return std::optional<std::string>(); };
	bool complete = false;
	walk_stream(file, interval, no_block, complete);
	for (; next < late.size(); next++)
		place(late[next]);
	std::stable_sort(stream.indexes.begin(), stream.indexes.end(),
			 [](const KryofluxIndex &a, const KryofluxIndex &b) { return a.flux < b.flux; });
}

} // namespace

Result<KryofluxStream> parse_kryoflux_stream(std::span<const std::uint8_t> file, KryofluxStream room)
{
	KryofluxStream stream = std::move(room);
	stream.flux.clear();
	stream.indexes.clear();
	stream.sample_clock = KRYOFLUX_SAMPLE_CLOCK;
	stream.complete = false;
	std::vector<IndexBlock> late;
	// No stream holds more intervals than bytes.
	stream.flux.reserve(file.size());
	std::uint64_t elapsed = 0;
	auto interval = [&](std::uint32_t ticks, std::uint32_t) {
		stream.flux.push_back(ticks);
		elapsed += ticks;
	};
	auto block = [&](const Block &b, const Walk &w) { return read_block(b, w, stream, elapsed, late); };
	if (std::optional<std::string> error = walk_stream(file, interval, block, stream.complete))
		return Refusal{*error};
	if (!late.empty())
		place_late_indexes(file, late, stream);
	if (stream.indexes.empty())
		return Refusal{"no index pulse in the KryoFlux stream"};
	return stream;
}
