#pragma once
// Work spread over a few threads for a while: the helper threads start, take
// the next piece of work until none is left, and are joined before the call
// returns.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Calls work(k) for every k below count on up to `threads` threads at once
// (the calling one among them), each taking the next k not yet taken. work
// must touch nothing that another k touches. An exception (memory running
// out) stops the rest and is raised again here once every thread has ended.
// When no further thread can be started, the ones running do the rest.
template <typename Work>
void RunOnThreads(size_t count, int threads, const Work& work) {
  std::atomic<size_t> next{0};
  std::mutex errorMutex;
  std::exception_ptr error;
  auto run = [&] {
    try {
      for (size_t k = next++; k < count; k = next++) work(k);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(errorMutex);
      if (!error) error = std::current_exception();
      next = count;
    }
  };
  // Room for every helper first: once one runs, nothing here may throw
  // before the join.
  std::vector<std::thread> helpers;
  helpers.reserve(size_t(std::max(threads - 1, 0)));
  try {
    for (int t = 1; t < threads && size_t(t) < count; ++t) helpers.emplace_back(run);
  } catch (const std::system_error&) {
  }
  run();
  for (std::thread& helper : helpers) helper.join();
  if (error) std::rethrow_exception(error);
}
