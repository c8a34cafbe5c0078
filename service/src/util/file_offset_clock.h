// A clock that runs ahead of the system clock by the number of milliseconds written in a file,
// read at every call. It lets a test move the service's time (an hour of quiet in a moment);
// the service uses it only when ZORV_TEST_CLOCK_FILE names a file, and says so at start.
#pragma once
#include <cstdlib>
#include <fstream>
#include <string>

#include "util/clock.h"

namespace mirelle {

class FileOffsetClock : public Clock {
 public:
  explicit FileOffsetClock(std::string path) : path_(std::move(path)) {}
  Millis now() const override {
    std::ifstream in(path_);
    long long offset = 0;
    if (!(in >> offset)) offset = 0;
    return Clock::now() + offset;
  }

 private:
  std::string path_;
};

}  // namespace mirelle
