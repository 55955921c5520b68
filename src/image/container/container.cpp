#include "image/container/container.hpp"

#include <algorithm>
#include <cstring>

namespace {

bool starts_with(std::span<const std::uint8_t> file, const char *signature)
{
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
	return CONTAINER_RAW;
}

int decode_container(std::span<const std::uint8_t> file, std::vector<std::uint8_t> &raw, std::string &error)
{
	raw.assign(RAW_DISK_BYTES, 0);
	int status = 1;
	switch (container_kind(file)) {
	case CONTAINER_HFE:
		status = decode_hfe(file, raw, error);
		break;
	case CONTAINER_IMD:
		status = decode_imd(file, raw, error);
		break;
	case CONTAINER_RAW:
		error = "not an HFE or IMD file";
		break;
	}
	if (status != 0)
		raw.clear();
	return status;
}
