// Work on many items on all cores: a library's disks, with what each
// gives handed on in the items' order, so that the output does not
// depend on the threads; and the work a decode shares out.
#pragma once

#include "image/run_each.hpp"

#include <cstddef>
#include <functional>

// The number of threads of a run, for the disks of a library or the
// tracks of one flux file: TONERIP_THREADS when it holds a number from 1
// to MAX_THREADS (for tests and measurements), else as many as the
// machine has cores.
inline constexpr unsigned MAX_THREADS = 256;
unsigned threads_wanted();

// A RunEach that calls the work on up to threads threads, the calling
// thread one of them.  The others start when work of more than one item
// first comes, and end with the last copy of it; where the system gives
// fewer threads, those it gives do the work.
RunEach run_each_on_threads(unsigned threads);

// Calls work(i) for every i below count on up to threads threads, and on
// the calling thread hand_on(i) for each i in order, as soon as it and
// every item before it is done; progress(done) is called there as well,
// now and then, with the number of items done.
void side_by_side(std::size_t count, unsigned threads, const std::function<void(std::size_t)> &work,
		  const std::function<void(std::size_t)> &hand_on,
		  const std::function<void(std::size_t)> &progress);
