/*
 * Goes from format lookup to reader to disk layout, stopping at the first refusal.
 */
#include "image/container/container.hpp"

#include "image/container/image_formats.hpp"

Result<DiskLayout> decode_container(std::span<const std::uint8_t> file, const RunEach &run_each)
{
	const ImageFormat &format = image_format_of(file);
	// A null reader must be caught before the call below.
	if (format.read_file == nullptr)
		return Refusal{no_container_reason()};
	Result<ContainerRead> read = format.read_file(file, run_each);
	if (!read.ok())
		return Refusal{read.reason()};
	return lay_out(read.value());
}
