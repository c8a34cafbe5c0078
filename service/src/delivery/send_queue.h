// Codes leave on a few threads of their own, so a slow or silent mail server or gateway never
// holds a request thread: the request answers once its code is queued. The queue is bounded; a
// full one refuses at once instead of growing without end.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mirelle::delivery {

class SendQueue {
 public:
  SendQueue(int threads, size_t capacity);
  ~SendQueue();  // lets the sends in hand finish; what still waits is dropped, with a log line
  SendQueue(const SendQueue&) = delete;
  SendQueue& operator=(const SendQueue&) = delete;

  bool push(std::function<void()> send);  // false when the queue is full
  // Waits until nothing is queued or in hand (tests).
  void drain();

 private:
  void run();
  size_t capacity_;
  std::mutex m_;
  std::condition_variable cv_, idle_;
  std::deque<std::function<void()>> waiting_;
  int busy_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace mirelle::delivery
