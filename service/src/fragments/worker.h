// The background worker: processes each new fragment a moment after it arrived (so clients see
// "processing" and then "ready"), picks up fragments left in "processing" by a previous run, and
// purges accounts whose deletion grace period has ended.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "util/clock.h"

namespace mirelle {

class Worker {
 public:
  using Process = std::function<void(const std::string& id)>;
  using Housekeeping = std::function<void()>;
  Worker(Process process, Housekeeping housekeeping, Millis delay_ms);
  ~Worker();

  void enqueue(const std::string& id);
  void stop();

 private:
  void run();
  Process process_;
  Housekeeping housekeeping_;
  Millis delay_ms_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::pair<Millis, std::string>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace mirelle
