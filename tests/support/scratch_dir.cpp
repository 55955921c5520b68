#include "run_binary.hpp"

#include <algorithm>
#include <filesystem>
#include <random>

namespace {

constexpr int ATTEMPTS = 100;

} // namespace

// A random name, created or not: create_directory fails on a name that
// exists, so no two tests ever share a directory.
ScratchDir::ScratchDir()
{
	std::error_code ec;
	std::filesystem::path base = std::filesystem::temp_directory_path(ec);
	std::random_device seed;
	for (int i = 0; i < ATTEMPTS && path.empty(); i++) {
		std::filesystem::path p = base / ("tonerip-test-" + std::to_string(seed()));
		if (std::filesystem::create_directory(p, ec))
			path = p.string();
	}
}

ScratchDir::~ScratchDir()
{
	std::error_code ec;
	if (!path.empty())
		std::filesystem::remove_all(path, ec);
}

std::vector<std::string> ScratchDir::list() const
{
	std::vector<std::string> names;
	std::error_code ec;
	for (const auto &e : std::filesystem::directory_iterator(path, ec))
		names.push_back(e.path().filename().string());
	std::sort(names.begin(), names.end());
	return names;
}
