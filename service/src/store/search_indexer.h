// Keeps the search index up with the lines: a thread that indexes what waits, a batch at a time
// with the store free in between, so a database stored before the index existed is indexed in
// the background after start while the service answers. Searches meanwhile check the lines not
// yet indexed directly.
#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

#include "store/search.h"
#include "util/clock.h"

namespace mirelle::store {

class SearchIndexer {
 public:
  SearchIndexer(SearchIndex& index, Millis idle_ms);
  ~SearchIndexer();
  void stop();

 private:
  void run();
  SearchIndex& index_;
  Millis idle_ms_;
  std::mutex m_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace mirelle::store
