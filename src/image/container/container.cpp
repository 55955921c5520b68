/*
 * Tells a container by its leading signature, hands the bytes to the matching decoder and lays the
 * sector copies it returns out as a disk. A refusal from the decoder is passed on with its reason,
 * and layout is then skipped.
 */
#include "image/container/container.hpp"

#include <cstring>

namespace {

bool starts_with(std::span<const std::uint8_t> file, const char *signature)
{
	// The size test comes first so that memcmp never reads past a short file.
	std::size_t n = std::strlen(signature);
	return file.size() >= n && std::memcmp(file.data(), signature, n) == 0;
}

} // namespace

ContainerKind container_kind(std::span<const std::uint8_t> file)
{
	if (starts_with(file, HFE_SIGNATURE) || starts_with(file, HFE_V3_SIGNATURE))
		return CONTAINER_HFE;
	if (starts_with(file, IMD_SIGNATURE))
		return CONTAINER_IMD;
	if (starts_with(file, SCP_SIGNATURE))
		return CONTAINER_SCP;
	return CONTAINER_RAW;
}

Result<DiskLayout> decode_container(std::span<const std::uint8_t> file)
{
	// This refusal stands for a raw image, whose case below assigns nothing.
	Result<ContainerRead> read = Refusal{"not an HFE, IMD or SCP file"};
	switch (container_kind(file)) {
	case CONTAINER_HFE:
		read = read_hfe(file);
		break;
	case CONTAINER_IMD:
		read = read_imd(file);
		break;
	case CONTAINER_SCP:
		read = read_scp(file);
		break;
	case CONTAINER_RAW:
		break;
	}
	if (!read.ok())
		return Refusal{read.reason()};
	return lay_out(read.value());
}
