#include "image/container/image_formats.hpp"

#include "image/container/container.hpp"
#include "image/container/kryoflux_stream.hpp"
#include "image/disk_image.hpp"

#include <algorithm>
#include <cstring>

namespace {

// An HFE file can place no track past 65,535 blocks of 512 bytes, nor make
// one longer than 65,535 bytes; an ImageDisk file of a double-density disk
// is far smaller still.  A longer file is no container of this disk.
constexpr std::size_t MAX_CONTAINER_BYTES = 65535 * 512 + 65535;
// A flux file (or a KryoFlux stream set, all its files together) holds
// some 15 MB per turn of every track, and imaging tools keep one to five
// turns; this is room for more than fifteen.
constexpr std::size_t MAX_FLUX_BYTES = std::size_t{256} << 20;

constexpr ImageFormat FORMATS[] = {
	{.kind = CONTAINER_RAW, .name = "raw", .article = "a", .largest = IMAGE_REACH_BYTES},
	{.kind = CONTAINER_HFE,
	 .name = "HFE",
	 .article = "an",
	 .signatures = {HFE_SIGNATURE, HFE_V3_SIGNATURE},
	 .largest = MAX_CONTAINER_BYTES,
	 .read_file = read_hfe},
	{.kind = CONTAINER_IMD,
	 .name = "IMD",
	 .article = "an",
	 .signatures = {IMD_SIGNATURE},
	 .largest = MAX_CONTAINER_BYTES,
	 .read_file = read_imd},
	{.kind = CONTAINER_SCP,
	 .name = "SCP",
	 .article = "an",
	 .signatures = {SCP_SIGNATURE},
	 .largest = MAX_FLUX_BYTES,
	 .flux = true,
	 .read_file = read_scp},
	{.kind = CONTAINER_KRYOFLUX,
	 .name = "KryoFlux",
	 .article = "a",
	 .largest = MAX_FLUX_BYTES,
	 .largest_member = KRYOFLUX_STREAM_BYTES,
	 .flux = true,
	 .read_set = read_kryoflux_set},
};

constexpr bool kinds_in_order()
{
	for (std::size_t i = 0; i < std::size(FORMATS); i++)
		if (FORMATS[i].kind != static_cast<ContainerKind>(i))
			return false;
	return true;
}
static_assert(kinds_in_order(), "a format's row is at its kind");

constexpr std::size_t longest_signature()
{
	std::size_t n = 0;
	for (std::size_t i = 0; i < std::size(FORMATS); i++)
		for (std::size_t j = 0; j < FORMATS[i].signatures.size(); j++)
			n = std::max(n, FORMATS[i].signatures[j].size());
	return n;
}
static_assert(longest_signature() == IMAGE_KIND_BYTES);

bool is_container(const ImageFormat &f)
{
	return f.read_file != nullptr || f.read_set != nullptr;
}

// The names of the formats that belong, as a sentence lists them with
// the article of the first: "an HFE, IMD or SCP".
template <typename Belongs> std::string named(Belongs belongs)
{
	std::vector<const ImageFormat *> rows;
	for (const ImageFormat &f : FORMATS)
		if (belongs(f))
			rows.push_back(&f);
	std::string text = rows.empty() ? "" : rows[0]->article;
	for (std::size_t i = 0; i < rows.size(); i++) {
		text += i == 0 ? " " : i + 1 == rows.size() ? " or " : ", ";
		text += rows[i]->name;
	}
	return text;
}

} // namespace

std::span<const ImageFormat> image_formats()
{
	return FORMATS;
}

const ImageFormat &image_format(ContainerKind kind)
{
	return FORMATS[kind];
}

const ImageFormat &image_format_of(std::span<const std::uint8_t> file)
{
	for (const ImageFormat &f : FORMATS)
		for (std::string_view s : f.signatures)
			if (!s.empty() && file.size() >= s.size() &&
			    std::memcmp(file.data(), s.data(), s.size()) == 0)
				return f;
	return image_format(CONTAINER_RAW);
}

std::string too_large_reason(const ImageFormat &format)
{
	bool set = format.read_set != nullptr;
	std::string formats = named([&](const ImageFormat &f) {
		return is_container(f) && f.largest == format.largest && (f.read_set != nullptr) == set;
	});
	return "too large for " + formats + (set ? " stream set" : " file") + " of a double-density disk";
}

std::string no_container_reason()
{
	return "not " + named([](const ImageFormat &f) { return f.read_file != nullptr; }) + " file";
}

std::string formats_read()
{
	std::string text;
	for (const ImageFormat &f : FORMATS)
		text += (text.empty() ? "" : ", ") + std::string(f.name);
	return text;
}

std::size_t largest_file_read()
{
	std::size_t n = 0;
	for (const ImageFormat &f : FORMATS)
		n = std::max(n, f.read_set != nullptr ? f.largest_member : f.largest);
	return n + 1;
}
