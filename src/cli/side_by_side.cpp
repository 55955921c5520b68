#include "cli/side_by_side.hpp"

#include "export/operands.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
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

unsigned threads_wanted()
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

namespace {

// Threads that wait for the items of one call of a RunEach after another.
struct Pool {
	unsigned threads;
	std::mutex lock;
	std::condition_variable work_ready;
	std::condition_variable work_done;
	const std::function<void(std::size_t)> *work = nullptr;
	std::size_t count = 0;
	std::atomic<std::size_t> next{0};
	std::size_t wanted = 0; // helpers still wanted for the call
	std::size_t busy = 0;   // helpers not yet done with it
	bool stopping = false;
	std::vector<std::thread> helpers;

	~Pool();
};

void take_items(Pool &pool)
{
	for (std::size_t i; (i = pool.next++) < pool.count;)
		(*pool.work)(i);
}

void help(Pool &pool)
{
	std::unique_lock<std::mutex> hold(pool.lock);
	for (;;) {
		pool.work_ready.wait(hold, [&] { return pool.stopping || pool.wanted > 0; });
		if (pool.stopping)
			return;
		pool.wanted--;
		hold.unlock();
		take_items(pool);
		hold.lock();
		if (--pool.busy == 0)
			pool.work_done.notify_one();
	}
}

// The helpers start with the first call that has more than one item.
void start_helpers(Pool &pool)
{
	for (unsigned t = 1; t < pool.threads; t++) {
		try {
			pool.helpers.emplace_back(help, std::ref(pool));
		} catch (const std::system_error &) {
			break; // the threads started, and the caller, share the work
		}
	}
	pool.threads = 1;
}

void run_on_pool(Pool &pool, std::size_t count, const std::function<void(std::size_t)> &work)
{
	if (count > 1 && pool.threads > 1)
		start_helpers(pool);
	// As many helpers as there are items besides the caller's are woken;
	// the others sleep on.
	std::size_t helping = std::min(pool.helpers.size(), count > 0 ? count - 1 : 0);
	{
		std::lock_guard<std::mutex> hold(pool.lock);
		pool.work = &work;
		pool.count = count;
		pool.next = 0;
		pool.wanted = helping;
		pool.busy = helping;
	}
	for (std::size_t h = 0; h < helping; h++)
		pool.work_ready.notify_one();
	take_items(pool);
	std::unique_lock<std::mutex> hold(pool.lock);
	pool.work_done.wait(hold, [&] { return pool.busy == 0; });
}

Pool::~Pool()
{
	{
		std::lock_guard<std::mutex> hold(lock);
		stopping = true;
	}
	work_ready.notify_all();
	for (std::thread &h : helpers)
		h.join();
}

} // namespace

RunEach run_each_on_threads(unsigned threads)
{
	auto pool = std::make_shared<Pool>();
	pool->threads = threads;
	return [pool](std::size_t count, const std::function<void(std::size_t)> &work) {
		run_on_pool(*pool, count, work);
	};
}
