/*
 * Fixed worker threads take sends from a bounded deque under one mutex: push adds one and wakes a
 * thread, and run releases the lock while sending. The busy_ count covers sends already taken off
 * the deque, so drain does not mistake an empty queue for finished work.
 */
#include "delivery/send_queue.h"

#include <cstdio>
#include <exception>

namespace mirelle::delivery {

SendQueue::SendQueue(int threads, size_t capacity) : capacity_(capacity) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

SendQueue::~SendQueue() {
  size_t dropped;
  {
    // Clearing under the lock leaves the threads an empty queue, so each returns from run once its
    // current send ends and the joins can finish.
    std::lock_guard g(m_);
    stopping_ = true;
    dropped = waiting_.size();
    waiting_.clear();
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
  if (dropped) std::fprintf(stderr, "mirelle-service: %zu queued codes were not sent before the stop\n", dropped);
}

bool SendQueue::push(std::function<void()> send) {
  {
    std::lock_guard g(m_);
    if (stopping_ || waiting_.size() >= capacity_) return false;
    waiting_.push_back(std::move(send));
  }
  cv_.notify_one();
  return true;
}

void SendQueue::drain() {
  std::unique_lock g(m_);
  idle_.wait(g, [&] { return waiting_.empty() && busy_ == 0; });
}

void SendQueue::run() {
  std::unique_lock g(m_);
  for (;;) {
    cv_.wait(g, [&] { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // stopping
    auto send = std::move(waiting_.front());
    waiting_.pop_front();
    ++busy_;
    g.unlock();
    try {
      send();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "mirelle-service: sending a code failed: %s\n", e.what());
    }
    g.lock();
    --busy_;
    if (waiting_.empty() && busy_ == 0) idle_.notify_all();
  }
}

}  // namespace mirelle::delivery
