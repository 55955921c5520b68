#include "cli/side_by_side.hpp"

#include "export/operands.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr const char *THREADS_VARIABLE = "TONERIP_THREADS";
// How often the progress is told while nothing is handed on.
constexpr std::chrono::milliseconds PROGRESS_EVERY{100};

// What the threads share.
struct Board {
	std::mutex lock;
	std::condition_variable changed;
	std::vector<char> done;
	std::size_t done_count = 0;
	std::atomic<std::size_t> next{0};
};

void work_on(Board &board, std::size_t count, const std::function<void(std::size_t)> &work)
{
	for (std::size_t i; (i = board.next++) < count;) {
		work(i);
		std::lock_guard<std::mutex> hold(board.lock);
		board.done[i] = 1;
		board.done_count++;
		board.changed.notify_one();
	}
}

} // namespace

unsigned library_threads()
{
	if (const char *given = std::getenv(THREADS_VARIABLE)) {
		int n = read_operand_number(given);
		if (n >= 1 && static_cast<unsigned>(n) <= MAX_THREADS)
			return static_cast<unsigned>(n);
	}
	return std::clamp(std::thread::hardware_concurrency(), 1u, MAX_THREADS);
}

void side_by_side(std::size_t count, unsigned threads, const std::function<void(std::size_t)> &work,
		  const std::function<void(std::size_t)> &hand_on,
		  const std::function<void(std::size_t)> &progress)
{
	Board board;
	board.done.assign(count, 0);
	std::vector<std::thread> workers;
	std::size_t wanted = std::min<std::size_t>(threads, count);
	for (std::size_t t = 0; t < wanted; t++)
		workers.emplace_back(work_on, std::ref(board), count, std::cref(work));

	std::unique_lock<std::mutex> hold(board.lock);
	for (std::size_t handed = 0; handed < count;) {
		board.changed.wait_for(hold, PROGRESS_EVERY, [&] { return board.done[handed] != 0; });
		std::size_t done = board.done_count;
		hold.unlock();
		progress(done);
		hold.lock();
		while (handed < count && board.done[handed] != 0) {
			hold.unlock();
			hand_on(handed++);
			hold.lock();
		}
	}
	hold.unlock();
	for (std::thread &w : workers)
		w.join();
	progress(count);
}
