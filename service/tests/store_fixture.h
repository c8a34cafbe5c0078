// A fresh store with two users (u1, u2) and the fragment, topic and view modules over it.
#pragma once
#include "derived/topics.h"
#include "derived/views.h"
#include "fragments/fragments.h"
#include "test_support.h"

namespace mirelle::testing {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_shanghai_time();
    tmp.db->prepare("INSERT INTO users(id, created_at) VALUES ('u1', '2026-12-01T00:00:00.000Z'), ('u2', '2026-12-01T00:00:00.000Z')").run();
  }
  TempDb tmp;
  FakeClock clock;
  Topics topics{*tmp.db, clock};
  Fragments fragments{*tmp.db, clock, topics};
  Views views{*tmp.db, clock};
};

}  // namespace mirelle::testing
