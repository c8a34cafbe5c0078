#include "fragments/worker.h"

#include <chrono>
#include <cstdio>
#include <exception>

namespace mirelle {

Worker::Worker(Process process, Housekeeping housekeeping, Millis delay_ms)
    : process_(std::move(process)), housekeeping_(std::move(housekeeping)), delay_ms_(delay_ms), thread_([this] { run(); }) {}

Worker::~Worker() { stop(); }

void Worker::enqueue(const std::string& id) {
  {
    std::lock_guard g(m_);
    queue_.emplace_back(system_clock().now() + delay_ms_, id);
  }
  cv_.notify_one();
}

void Worker::stop() {
  {
    std::lock_guard g(m_);
    if (stopping_) return;
    stopping_ = true;
  }
  cv_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void Worker::run() {
  Millis next_housekeeping = 0;
  std::unique_lock lock(m_);
  while (!stopping_) {
    Millis now = system_clock().now();
    if (now >= next_housekeeping) {
      lock.unlock();
      try {
        housekeeping_();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "housekeeping failed: %s\n", e.what());
      }
      lock.lock();
      next_housekeeping = now + 3600 * 1000;
      continue;
    }
    if (queue_.empty()) {
      cv_.wait_for(lock, std::chrono::milliseconds(next_housekeeping - now));
      continue;
    }
    auto [due, id] = queue_.front();
    if (due > now) {
      cv_.wait_for(lock, std::chrono::milliseconds(due - now));
      continue;
    }
    queue_.pop_front();
    lock.unlock();
    try {
      process_(id);
    } catch (const std::exception& e) {
      // The fragment stays in "processing" and is picked up again at the next start.
      std::fprintf(stderr, "processing %s failed: %s\n", id.c_str(), e.what());
    }
    lock.lock();
  }
}

}  // namespace mirelle
