// Local dates in an account's own zone, beside the machine's.
#include "engine/time_expr.h"
#include "engine/week.h"
#include "test_support.h"
#include "util/zone.h"

using namespace mirelle;

namespace {

TEST(AccountZone, LocalDatesFollowTheZoneSetForTheThread) {
  mirelle::testing::use_shanghai_time();
  Millis at = *millis_from_iso("2027-03-03T04:30:00.000Z");  // Shanghai 12:30 Wed, New York 23:30 Tue
  struct Case {
    const char* zone;
    const char* date;
    int weekday;
    const char* midnight;  // that local day's 00:00 in UTC
  } cases[] = {
      {"", "2027-03-03", 3, "2027-03-02T16:00:00.000Z"},
      {"America/New_York", "2027-03-02", 2, "2027-03-02T05:00:00.000Z"},
      {"Europe/Berlin", "2027-03-03", 3, "2027-03-02T23:00:00.000Z"},
      {"Asia/Kolkata", "2027-03-03", 3, "2027-03-02T18:30:00.000Z"},
      {"no/such/zone", "2027-03-03", 3, "2027-03-02T16:00:00.000Z"},  // an unknown name: the machine's
  };
  for (const auto& c : cases) {
    ZoneScope zone(c.zone);
    LocalDate d = local_date(at);
    EXPECT_EQ(date_text(d), c.date) << c.zone;
    EXPECT_EQ(d.weekday, c.weekday) << c.zone;
    EXPECT_EQ(iso_from_millis(local_midnight(d.year, d.month, d.day)), c.midnight) << c.zone;
  }
  EXPECT_EQ(thread_zone(), "");
}

TEST(AccountZone, DaysAddAcrossAChangeOfClockAndRemindersUseTheZone) {
  ZoneScope zone("America/New_York");
  // 2027-03-14: clocks go forward; a day later is the same wall time, 23 hours on.
  Millis before = *millis_from_iso("2027-03-13T15:00:00.000Z");  // 10:00 EST
  EXPECT_EQ(iso_from_millis(add_local_days(before, 1)), "2027-03-14T14:00:00.000Z");  // 10:00 EDT
  auto r = engine::find_time("明天下午三点开会", *millis_from_iso("2027-03-03T04:30:00.000Z"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->at, "2027-03-03 15:00");
  // Friday 1 January 23:00 in New York, already Saturday noon in Shanghai, whose week has turned.
  Millis friday_night = *millis_from_iso("2027-01-02T04:00:00.000Z");
  EXPECT_EQ(engine::week_key(friday_night), "2027-W01");
  set_thread_zone("");
  EXPECT_EQ(engine::week_key(friday_night), "2027-W02");
}

TEST(AccountZone, OnlyRegionNamesTheZoneDatabaseKnows) {
  for (const char* good : {"Asia/Shanghai", "America/Argentina/Buenos_Aires", "UTC", "Etc/GMT-8"}) EXPECT_TRUE(valid_zone_name(good)) << good;
  for (const char* bad : {"", "../../etc/passwd", "/etc/localtime", "Mars/Olympus", "GMT+8", "Asia/Shanghai; rm", "CST"})
    EXPECT_FALSE(valid_zone_name(bad)) << bad;
}

}  // namespace
