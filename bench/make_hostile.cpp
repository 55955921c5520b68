// Writes the hostile container files that bench/budget.sh holds to the
// memory budget: small files that make a decoder meet the same sectors,
// or the same bytes of the file, over and over.  Not a test.
//
//   tonerip_bench_hostile DIR
//
// writes into DIR:
//   dense.hfe    HFE whose track list names one block for all 255 tracks,
//                the block packed with ID and data marks 224 cells apart
//   weak.hfe     the same in HFE version 3, every run of cells marked weak
//   dense.scp    SCP of 160 tracks of 32 revolutions, all of them the
//                same turn of such marks
//   ticks.scp    SCP of 160 tracks of 255 revolutions, all of them the
//                same flux of intervals of one tick
//   links/d00.0.raw ...  a KryoFlux set of 160 hard links of one stream
//                of 34 turns of such marks
//   flux1/f00.0.raw ...  a KryoFlux set of 4 streams of 2 MiB of Flux1
//                codes each
#include "container_encoder.hpp"
#include "image/container/container.hpp"
#include "image/container/kryoflux_stream.hpp"
#include "image/container/mfm.hpp"
#include "image_builder.hpp"
#include "kryoflux_encoder.hpp"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t UNIT_BYTES = 14; // 224 cells: a mark and what follows it
constexpr std::uint8_t ID_MARK = 0xFE;
constexpr std::uint8_t DATA_MARK = 0xFB;
constexpr std::uint8_t GAP = 0x4E;

// MFM cells, 16 to a data byte, first cell in the top bit.
struct Cells {
	std::vector<std::uint16_t> words;
	bool previous = false;
};

void put_byte(Cells &c, std::uint8_t byte)
{
	c.words.push_back(mfm_encode_byte(byte, c.previous));
	c.previous = (byte & 1) != 0;
}

void put_mark(Cells &c, std::uint8_t mark)
{
	for (int k = 0; k < SYNC_COUNT; k++)
		c.words.push_back(MFM_SYNC);
	c.previous = true;
	put_byte(c, mark);
}

// units pairs of an ID with a good CRC (sectors 1 to 9 in turn) and a
// data mark, each padded to 224 cells; the data marks' padding counts up,
// so that no two copies read from them are alike.
Cells dense_marks(int cylinder, int head, std::size_t units)
{
	Cells c;
	for (std::size_t u = 0; u < units; u++) {
		std::uint8_t sector = static_cast<std::uint8_t>(FIRST_SECTOR + u % TRACK_SECTORS);
		const std::uint8_t id[] = {SYNC_BYTE,
					   SYNC_BYTE,
					   SYNC_BYTE,
					   ID_MARK,
					   static_cast<std::uint8_t>(cylinder),
					   static_cast<std::uint8_t>(head),
					   sector,
					   SECTOR_SIZE_CODE};
		std::uint16_t crc = crc16_ccitt(id);
		put_mark(c, ID_MARK);
		for (std::size_t i = 4; i < sizeof id; i++)
			put_byte(c, id[i]);
		put_byte(c, static_cast<std::uint8_t>(crc >> 8));
		put_byte(c, static_cast<std::uint8_t>(crc));
		while (c.words.size() % UNIT_BYTES != 0)
			put_byte(c, GAP);
		put_mark(c, DATA_MARK);
		for (std::size_t i = 0; c.words.size() % UNIT_BYTES != 0; i++)
			put_byte(c, static_cast<std::uint8_t>(u >> (8 * (i % 3))));
	}
	return c;
}

std::uint8_t reversed(std::uint8_t b)
{
	std::uint8_t r = 0;
	for (int i = 0; i < 8; i++)
		r = static_cast<std::uint8_t>(r | ((b >> i & 1) << (7 - i)));
	return r;
}

void put_le16(std::vector<std::uint8_t> &f, std::size_t at, std::size_t v)
{
	f[at] = static_cast<std::uint8_t>(v);
	f[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put_le32(std::vector<std::uint8_t> &f, std::size_t at, std::size_t v)
{
	for (int i = 0; i < 4; i++)
		f[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// An HFE file of 255 tracks that all name block 3: 128 blocks holding
// both sides, each side's bytes the marks of cylinder 0 (version 3: an
// OP_RAND, a weak byte, after every 224 cells).
std::vector<std::uint8_t> dense_hfe(bool version3)
{
	constexpr std::size_t BLOCK = 512;
	constexpr std::size_t TRACKS = 255;
	constexpr std::size_t DATA_BLOCK = 3;
	constexpr std::size_t TRACK_LENGTH = 65534; // both sides: 32,767 bytes each
	constexpr std::uint8_t OP_RAND_IN_FILE = 0x2F;
	std::vector<std::uint8_t> f(DATA_BLOCK * BLOCK + 128 * BLOCK, 0xFF);
	const char *signature = version3 ? HFE_V3_SIGNATURE : HFE_SIGNATURE;
	std::copy(signature, signature + 8, f.begin());
	f[8] = 0;      // revision
	f[9] = TRACKS; // tracks
	f[10] = 2;     // sides
	f[11] = 0;     // ISO/IBM MFM
	put_le16(f, 12, 250);
	put_le16(f, 14, 300);
	f[16] = 0;
	put_le16(f, 18, 1); // the track list's block
	for (std::size_t t = 0; t < TRACKS; t++) {
		put_le16(f, BLOCK + 4 * t, DATA_BLOCK);
		put_le16(f, BLOCK + 4 * t + 2, TRACK_LENGTH);
	}
	for (int h = 0; h < 2; h++) {
		Cells c = dense_marks(0, h, TRACK_LENGTH / 2 / (2 * UNIT_BYTES) + 1);
		std::vector<std::uint8_t> side;
		for (std::size_t w = 0; w < c.words.size(); w++) {
			side.push_back(reversed(static_cast<std::uint8_t>(c.words[w] >> 8)));
			side.push_back(reversed(static_cast<std::uint8_t>(c.words[w])));
			if (version3 && w % UNIT_BYTES == UNIT_BYTES - 1)
				side.push_back(OP_RAND_IN_FILE);
		}
		side.resize(TRACK_LENGTH / 2);
		for (std::size_t j = 0; j < side.size(); j++) {
			std::size_t at =
				DATA_BLOCK * BLOCK + j / 256 * BLOCK + std::size_t(h) * 256 + j % 256;
			f[at] = side[j];
		}
	}
	return f;
}

// The intervals between the transitions of the cells, cell_ticks to a cell.
std::vector<std::uint32_t> intervals_of(const Cells &c, double cell_ticks)
{
	std::vector<std::uint32_t> out;
	std::size_t run = 0;
	for (std::uint16_t w : c.words)
		for (int i = 15; i >= 0; i--) {
			run++;
			if ((w >> i & 1) != 0) {
				out.push_back(static_cast<std::uint32_t>(
					static_cast<double>(run) * cell_ticks + 0.5));
				run = 0;
			}
		}
	return out;
}

// An SCP file of 160 tracks of revolutions, every one of them the same
// 16-bit flux values.
std::vector<std::uint8_t> shared_scp(std::size_t revolutions, const std::vector<std::uint32_t> &flux,
				     std::uint32_t index_ticks)
{
	constexpr std::size_t TRACKS = 160;
	constexpr std::size_t TABLE_AT = 16;
	constexpr std::size_t HEADER_BYTES = TABLE_AT + 168 * 4;
	std::size_t track_bytes = 4 + 12 * revolutions;
	std::size_t flux_at = HEADER_BYTES + TRACKS * track_bytes;
	std::vector<std::uint8_t> f(flux_at + 2 * flux.size(), 0);
	f[0] = 'S';
	f[1] = 'C';
	f[2] = 'P';
	f[5] = static_cast<std::uint8_t>(revolutions);
	f[6] = 0;
	f[7] = TRACKS - 1;
	for (std::size_t t = 0; t < TRACKS; t++) {
		std::size_t track_at = HEADER_BYTES + t * track_bytes;
		put_le32(f, TABLE_AT + 4 * t, track_at);
		f[track_at] = 'T';
		f[track_at + 1] = 'R';
		f[track_at + 2] = 'K';
		f[track_at + 3] = static_cast<std::uint8_t>(t);
		for (std::size_t r = 0; r < revolutions; r++) {
			std::size_t rev_at = track_at + 4 + 12 * r;
			put_le32(f, rev_at, index_ticks);
			put_le32(f, rev_at + 4, flux.size());
			put_le32(f, rev_at + 8, flux_at - track_at);
		}
	}
	for (std::size_t i = 0; i < flux.size(); i++) {
		f[flux_at + 2 * i] = static_cast<std::uint8_t>(flux[i] >> 8);
		f[flux_at + 2 * i + 1] = static_cast<std::uint8_t>(flux[i]);
	}
	return f;
}

std::string stream_name(const fs::path &dir, const char *stem, int cylinder, int head)
{
	char tail[16];
	std::snprintf(tail, sizeof tail, "%02d.%d.raw", cylinder, head);
	return (dir / (std::string(stem) + tail)).string();
}

} // namespace

int main(int argc, char **argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: tonerip_bench_hostile DIR\n");
		return 2;
	}
	fs::path dir = argv[1];
	fs::create_directories(dir / "links");
	fs::create_directories(dir / "flux1");
	write_file((dir / "dense.hfe").string(), dense_hfe(false));
	write_file((dir / "weak.hfe").string(), dense_hfe(true));

	// A turn of 100,000 cells at 2 us, in ticks of 25 ns.
	constexpr double SCP_CELL_TICKS = 80;
	constexpr std::uint32_t SCP_TURN_TICKS = 8'000'000;
	constexpr std::size_t TURN_UNITS = 100'000 / (2 * UNIT_BYTES * 16);
	std::vector<std::uint32_t> turn = intervals_of(dense_marks(0, 0, TURN_UNITS), SCP_CELL_TICKS);
	write_file((dir / "dense.scp").string(), shared_scp(32, turn, SCP_TURN_TICKS));
	write_file((dir / "ticks.scp").string(),
		   shared_scp(255, std::vector<std::uint32_t>(800'000, 1), SCP_TURN_TICKS));

	// The same at the KryoFlux board's sample clock, 34 turns.
	constexpr double KF_CELL_TICKS = KRYOFLUX_SAMPLE_CLOCK * 2e-6;
	std::vector<std::uint32_t> kf_turn = intervals_of(dense_marks(0, 0, TURN_UNITS), KF_CELL_TICKS);
	std::vector<std::uint8_t> stream = encode_kryoflux_stream(std::vector(34, kf_turn));
	std::string first = stream_name(dir / "links", "d", 0, 0);
	write_file(first, stream);
	for (int c = 0; c < DISK_CYLINDERS; c++)
		for (int h = 0; h < DISK_HEADS; h++)
			if (c != 0 || h != 0)
				fs::create_hard_link(first, stream_name(dir / "links", "d", c, h));

	// Flux1 codes (0x0E to 0xFF) only, 2 MiB of them in 8 turns.
	std::uint32_t x = 1;
	for (int t = 0; t < 4; t++) {
		std::vector<std::vector<std::uint32_t>> turns(8);
		for (std::vector<std::uint32_t> &r : turns)
			for (std::size_t i = 0; i < (std::size_t{2} << 20) / 8 - 64; i++) {
				x = x * 1103515245 + 12345;
				r.push_back(0x0E + (x >> 16) % (0x100 - 0x0E));
			}
		write_file(stream_name(dir / "flux1", "f", t / 2, t % 2), encode_kryoflux_stream(turns));
	}
	return 0;
}
