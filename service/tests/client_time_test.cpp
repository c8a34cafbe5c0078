// Times a client sends: real dates, times of day and offsets, and years a note can have.
#include <gtest/gtest.h>

#include "api/client_time.h"

using namespace mirelle;

namespace {

// The year is judged as written, not in UTC: 2027-12-31T23:59:59-14:00 is already
// 2028-01-01T13:59:59Z and still passes.
constexpr int kLastYear = 2027;

TEST(ClientTime, MomentsThatAreReal) {
  for (const char* ok : {"2026-12-15T01:00:00.000Z", "2026-12-15T09:00:00+08:00", "2026-12-15 09:00Z", "2024-02-29T23:59:59.999999Z",
                         "1970-01-01T00:00:00Z", "2027-12-31T23:59:59-14:00", "2026-06-01T12:00:00+05:45"})
    EXPECT_EQ(moment_problem(ok, kLastYear), std::nullopt) << ok;
}

TEST(ClientTime, MomentsThatAreNot) {
  // A moment must carry its offset, so the one with neither Z nor a sign fails. Offsets have a
  // range of their own: -14:00 passes above, while +14:30 and +08:60 do not. Second 60 is refused
  // too, so a leap second cannot be sent.
  for (const char* bad : {"", "2026-12-15", "2026-12-15T01:00:00", "2026-12-15T01:00:00+99:00", "2026-12-15T01:00:00+14:30",
                          "2026-12-15T01:00:00+08:60", "9999-12-15T01:00:00Z", "1969-12-31T23:59:59Z", "2025-02-29T00:00:00Z",
                          "2026-13-01T00:00:00Z", "2026-04-31T00:00:00Z", "2026-12-15T24:00:00Z", "2026-12-15T23:60:00Z",
                          "2026-12-15T23:59:60Z", "XXXX-XX-XXT00:00:00Z", "2026-12-15T01:00:00Z<script>", "2026-12-15T01:00:00.Z",
                          "+02026-12-15T01:00:00Z"})
    EXPECT_NE(moment_problem(bad, kLastYear), std::nullopt) << bad;
}

TEST(ClientTime, MemoDays) {
  for (const char* ok : {"2026-12-16", "2026-12-16 15:00", "2026-12-16T15:00:00.000Z", "2027-12-31"})
    EXPECT_EQ(memo_day_problem(ok, kLastYear), std::nullopt) << ok;
  // A memo may leave out the time, or give one without an offset, but what follows the day is
  // still checked: hour 25, offset +15:00 and stray words all fail after a good day.
  for (const char* bad : {"XXXX-XX-XX<script>alert(1)</script>", "2026-12-16<b>", "2026-02-30", "2026-12", "16/12/2026",
                          "2026-12-16 25:00", "2026-12-16 15:00+15:00", "9999-01-01", "2028-01-01", "2026-12-16 明天"})
    EXPECT_NE(memo_day_problem(bad, kLastYear), std::nullopt) << bad;
}

}  // namespace
