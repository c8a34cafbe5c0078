// The background worker: processes each new fragment a moment after it arrived (so clients see
// "processing" and then "ready"), and purges accounts whose deletion grace period has ended.
// The queue is the database: the worker claims due fragments there, so several service
// instances on one database each process a fragment exactly once, and fragments whose claim ran
// out (their instance died) are taken again. With `poll_ms` set the worker also looks on its own
// for work that other instances left; without it, it looks when a fragment arrives here.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/clock.h"

namespace mirelle {

class Worker {
 public:
  struct Queue {
    std::function<std::vector<std::string>()> claim;     // claims what is due now
    std::function<void(const std::string& id)> process;  // processes one claimed fragment
    std::function<void()> release;                       // gives back unfinished claims at stop
  };
  using Housekeeping = std::function<void()>;
  Worker(Queue queue, Housekeeping housekeeping, Millis delay_ms, Millis poll_ms = 0);
  ~Worker();

  // A fragment arrived here: look for due work once its delay has passed.
  void enqueue(const std::string& id);
  // Finishes the fragment in hand, then gives back the claims not yet processed.
  void stop();

 private:
  void run();
  void claim_and_process();
  Queue queue_;
  Housekeeping housekeeping_;
  Millis delay_ms_;
  Millis poll_ms_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Millis> due_;  // when fragments that arrived here become due
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace mirelle
