// Shared fixtures: a fixed local time zone, a clock the test moves, a temporary database.
#pragma once
#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <memory>
#include <string>

#include "store/db.h"
#include "util/clock.h"

namespace mirelle::testing {

inline void use_shanghai_time() {
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
}

struct FakeClock : Clock {
  Millis t = *millis_from_iso("2026-12-15T02:00:00.000Z");  // Tuesday 10:00 in Shanghai
  Millis now() const override { return t; }
  void advance_minutes(int m) { t += m * 60000LL; }
};

struct TempDb {
  std::filesystem::path dir;
  std::unique_ptr<store::Db> db;
  TempDb() {
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    char tmpl[] = "/tmp/mirelle-svc-test-XXXXXX";
    dir = mkdtemp(tmpl);
    db = std::make_unique<store::Db>((dir / "t.db").string());
  }
  ~TempDb() {
    db.reset();
    std::filesystem::remove_all(dir);
  }
};

}  // namespace mirelle::testing
