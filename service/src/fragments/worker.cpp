#include "fragments/worker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

namespace mirelle {

namespace {
constexpr Millis kHousekeepingEvery = 3600 * 1000;
constexpr Millis kIdle = 24 * 3600 * 1000;
}  // namespace

Worker::Worker(Queue queue, Housekeeping housekeeping, Millis delay_ms, Millis poll_ms)
    : queue_(std::move(queue)),
      housekeeping_(std::move(housekeeping)),
      delay_ms_(delay_ms),
      poll_ms_(poll_ms),
      thread_([this] { run(); }) {}

Worker::~Worker() { stop(); }

void Worker::enqueue(const std::string&) {
  {
    std::lock_guard g(m_);
    due_.push_back(system_clock().now() + delay_ms_);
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
  try {
    if (queue_.release) queue_.release();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "giving back claims failed: %s\n", e.what());
  }
}

// Returns with the lock released; processing stops early when a stop is asked for.
void Worker::claim_and_process() {
  std::vector<std::string> ids;
  try {
    ids = queue_.claim();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "claiming work failed: %s\n", e.what());
    return;
  }
  for (const auto& id : ids) {
    {
      std::lock_guard g(m_);
      if (stopping_) return;
    }
    try {
      queue_.process(id);
    } catch (const std::exception& e) {
      // The fragment stays in "processing"; its claim runs out and it is taken again.
      std::fprintf(stderr, "processing %s failed: %s\n", id.c_str(), e.what());
    }
  }
  if (!ids.empty()) {
    // A full or partial batch: there may be more due right away.
    std::lock_guard g(m_);
    due_.push_front(system_clock().now());
  }
}

void Worker::run() {
  Millis next_housekeeping = 0;
  Millis next_poll = 0;  // at start, whatever an earlier run left is due at once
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
      next_housekeeping = now + kHousekeepingEvery;
      continue;
    }
    bool arrived_due = !due_.empty() && due_.front() <= now;
    if (arrived_due || now >= next_poll) {
      while (!due_.empty() && due_.front() <= now) due_.pop_front();
      next_poll = poll_ms_ > 0 ? now + poll_ms_ : now + kIdle;
      lock.unlock();
      claim_and_process();
      lock.lock();
      continue;
    }
    Millis wake = std::min(next_housekeeping, next_poll);
    if (!due_.empty()) wake = std::min(wake, due_.front());
    cv_.wait_for(lock, std::chrono::milliseconds(wake - now));
  }
}

}  // namespace mirelle
