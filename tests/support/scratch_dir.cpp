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
			path = p.string(); // the temporary directory's name is ASCII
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
	// UTF-8 on every host; string() would give Latin-1 on Windows.
	for (const auto &e : std::filesystem::directory_iterator(path, ec)) {
		std::u8string name = e.path().filename().u8string();
		names.emplace_back(name.begin(), name.end());
	}
	std::sort(names.begin(), names.end());
	return names;
}

bool ScratchDir::folds_case() const
{
	std::error_code ec;
	std::filesystem::path probe = std::filesystem::path(path) / "case-probe";
	std::filesystem::create_directory(probe, ec);
	bool folds = std::filesystem::exists(std::filesystem::path(path) / "CASE-PROBE", ec);
	std::filesystem::remove(probe, ec);
	return folds;
}
