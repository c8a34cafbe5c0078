#include "store/search_indexer.h"

#include <chrono>
#include <cstdio>

namespace mirelle::store {

namespace {
constexpr int kBatch = 200;
constexpr Millis kPauseMs = 5;
}

SearchIndexer::SearchIndexer(SearchIndex& index, Millis idle_ms) : index_(index), idle_ms_(idle_ms) {
  thread_ = std::thread([this] { run(); });
}

SearchIndexer::~SearchIndexer() { stop(); }

void SearchIndexer::stop() {
  {
    std::lock_guard lock(m_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SearchIndexer::run() {
  for (;;) {
    Millis wait = idle_ms_;
    try {
      // A full batch means more may wait: go on almost at once.
      if (index_.index_due(kBatch) == kBatch) wait = 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "mirelle-service: search index: %s\n", e.what());
      wait = idle_ms_ * 4;
    }
    // Even between full batches the store is left alone for a moment: its mutex is not fair, and
    // requests waiting for it must get their turn while a large backfill runs.
    if (wait == 0) wait = kPauseMs;
    std::unique_lock lock(m_);
    if (cv_.wait_for(lock, std::chrono::milliseconds(wait), [this] { return stopping_; })) return;
  }
}

}  // namespace mirelle::store
