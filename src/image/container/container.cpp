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
	if (starts_with(file, SCP_SIGNATURE))
		return CONTAINER_SCP;
	return CONTAINER_RAW;
}

int decode_container(std::span<const std::uint8_t> file, std::vector<std::uint8_t> &raw, DiskDamage &damage,
		     std::string &error)
{
	raw.assign(RAW_DISK_BYTES, 0);
	damage.clear();
	int status = 1;
	switch (container_kind(file)) {
	case CONTAINER_HFE:
		status = decode_hfe(file, raw, damage, error);
		break;
	case CONTAINER_IMD:
		status = decode_imd(file, raw, damage, error);
		break;
	case CONTAINER_SCP:
		status = decode_scp(file, raw, damage, error);
		break;
	case CONTAINER_RAW:
		error = "not an HFE, IMD or SCP file";
		break;
	}
	if (status != 0) {
		raw.clear();
		damage.clear();
	}
	return status;
}
