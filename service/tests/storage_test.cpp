#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "api/errors.h"
#include "store/migrations.h"
#include "store_fixture.h"
#include "util/text.h"
#include "util/ids.h"

using namespace mirelle;

namespace {

class StorageTest : public mirelle::testing::StoreTest {
 protected:

  Submitted submit(const std::string& content, std::optional<std::string> client_id = std::nullopt,
                   const std::string& user = "u1") {
    Submission s;
    s.content = content;
    s.client_id = client_id;
    s.captured_at = "2026-12-15T01:00:00.000Z";
    return fragments.submit(user, s);
  }
};

TEST_F(StorageTest, MigrationsApplyOnceAndTheFileIsSound) {
  auto path = (tmp.dir / "t.db").string();
  store::Db again(path);  // reopening runs no migration twice
  auto q = again.prepare("SELECT count(*) FROM schema_migrations");
  q.step();
  EXPECT_EQ(q.integer(0), static_cast<int64_t>(store::migrations().size()));
  EXPECT_EQ(again.integrity_check(), "ok");
  auto mode = again.prepare("PRAGMA journal_mode");
  mode.step();
  EXPECT_EQ(mode.text(0), "wal");
  auto sync = again.prepare("PRAGMA synchronous");
  sync.step();
  EXPECT_EQ(sync.integer(0), 2);  // FULL
}

TEST_F(StorageTest, SubmissionIsIdempotentOnClientId) {
  auto first = submit("买牛奶", "c-1");
  auto second = submit("买牛奶（又按了一次）", "c-1");
  EXPECT_FALSE(first.duplicate);
  EXPECT_TRUE(second.duplicate);
  EXPECT_EQ(first.fragment["id"], second.fragment["id"]);
  EXPECT_EQ(second.fragment["content"], "买牛奶");
  EXPECT_EQ(first.fragment["state"], "processing");
  // The same clientId of another account is another fragment.
  EXPECT_FALSE(submit("买牛奶", "c-1", "u2").duplicate);
  EXPECT_EQ(fragments.list("u1", 100).size(), 1u);
}

TEST_F(StorageTest, SameClientIdAtOnceStoresOneRow) {
  std::vector<std::thread> threads;
  std::atomic<int> fresh{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      if (!submit("同时发出", "c-race").duplicate) ++fresh;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(fresh.load(), 1);
  EXPECT_EQ(fragments.list("u1", 100).size(), 1u);
}

TEST_F(StorageTest, LongNotesAreStoredShortened) {
  std::string text;
  for (size_t i = 0; i < kMaxStoredChars + 5; ++i) text += "字";
  auto f = submit(text).fragment;
  EXPECT_TRUE(f["isTruncated"].get<bool>());
  EXPECT_EQ(f["originalLength"], kMaxStoredChars + 5);
  EXPECT_EQ(char_count(f["content"].get<std::string>()), kMaxStoredChars);
}

TEST_F(StorageTest, ProcessingFillsTheFragmentAndItsDerivedRecords) {
  std::string id = submit("明天下午三点和张伟开会过方案", "c-2").fragment["id"];
  EXPECT_EQ(fragments.pending("u1")["fragments"].size(), 1u);
  fragments.process(id);
  Json f = fragments.get("u1", id);
  EXPECT_EQ(f["state"], "ready");
  EXPECT_EQ(f["modelVersion"], "rule-engine-v1");
  EXPECT_EQ(f["processLocation"], "local");
  EXPECT_EQ(f["category"], "工作");
  EXPECT_FALSE(f["tags"].empty());
  ASSERT_EQ(f["entityRefs"].size(), 1u);
  Json pending = fragments.pending("u1");
  EXPECT_TRUE(pending["fragments"].empty());
  ASSERT_EQ(pending["reminders"].size(), 1u);
  EXPECT_EQ(pending["reminders"][0]["at"], "2026-12-16 15:00");
  EXPECT_EQ(pending["reminders"][0]["confidence"], "high");

  Json ts = topics.list("u1");
  ASSERT_EQ(ts.size(), 1u);
  EXPECT_EQ(ts[0]["name"], "工作");
  EXPECT_EQ(ts[0]["memberCount"], 1);
  EXPECT_EQ(ts[0]["events"][0]["type"], "born");
  Json ents = views.entities("u1");
  ASSERT_EQ(ents.size(), 1u);
  EXPECT_EQ(ents[0]["displayName"], "张伟");
  EXPECT_EQ(ents[0]["id"], f["entityRefs"][0]);

  // Once its day has passed, the reminder is no longer offered.
  clock.advance_minutes(3 * 24 * 60);
  EXPECT_TRUE(fragments.pending("u1")["reminders"].empty());
  clock.advance_minutes(-3 * 24 * 60);

  // Accepting the reminder takes it off the pending list.
  fragments.correct("u1", id, "reminder-accept", std::nullopt, std::nullopt, std::string("开会"));
  EXPECT_TRUE(fragments.pending("u1")["reminders"].empty());
}

TEST_F(StorageTest, RepeatedCapturesShareAMergeGroup) {
  std::string a = submit("记得给妈妈打电话问体检结果").fragment["id"];
  fragments.process(a);
  std::string b = submit("记得给妈妈打电话，问问体检结果！").fragment["id"];
  fragments.process(b);
  std::string c = submit("周末去爬山").fragment["id"];
  fragments.process(c);
  auto fa = fragments.get("u1", a), fb = fragments.get("u1", b), fc = fragments.get("u1", c);
  ASSERT_TRUE(fa["mergeGroupId"].is_string());
  EXPECT_EQ(fa["mergeGroupId"], fb["mergeGroupId"]);
  EXPECT_TRUE(fc["mergeGroupId"].is_null());
}

TEST_F(StorageTest, CorrectionsChangeTheFragment) {
  std::string id = submit("和张伟去健身房跑步").fragment["id"];
  fragments.process(id);
  struct Step {
    const char* field;
    std::optional<std::string> old_value, new_value;
  } steps[] = {{"category", "健康", "运动"}, {"tag-add", std::nullopt, "坚持"}, {"tag-remove", "跑步", std::nullopt},
               {"entity-remove", "张伟", std::nullopt}, {"summary", std::nullopt, "跑步打卡"}};
  for (const auto& s : steps) fragments.correct("u1", id, s.field, s.old_value, s.new_value, std::nullopt);
  Json f = fragments.get("u1", id);
  EXPECT_EQ(f["category"], "运动");
  EXPECT_NE(std::find(f["tags"].begin(), f["tags"].end(), "坚持"), f["tags"].end());
  EXPECT_EQ(std::find(f["tags"].begin(), f["tags"].end(), "跑步"), f["tags"].end());
  EXPECT_TRUE(f["entityRefs"].empty());
  EXPECT_EQ(f["summary"], "跑步打卡");
  bool has_topic = false;
  for (const auto& t : topics.list("u1")) has_topic |= t["name"] == "运动";
  EXPECT_TRUE(has_topic);
  EXPECT_THROW(fragments.correct("u1", id, "colour", std::nullopt, "x", std::nullopt), ApiError);
  EXPECT_THROW(fragments.correct("u2", id, "summary", std::nullopt, "x", std::nullopt), ApiError);  // not theirs
}

// The engine analyses without the store lock; a correction made meanwhile must survive its write.
TEST_F(StorageTest, ACorrectionMadeDuringProcessingIsKept) {
  auto has = [](const Json& list, const std::string& v) { return std::find(list.begin(), list.end(), v) != list.end(); };
  auto reminded = [&](const std::string& id) {
    Json pending = fragments.pending("u1");
    for (const auto& r : pending["reminders"])
      if (r["fragmentId"] == id) return true;
    return false;
  };
  struct Case {
    const char* field;
    std::optional<std::string> old_value, new_value;
    std::function<void(const std::string& id, const Json& f)> check;
  } cases[] = {
      {"summary", std::nullopt, "我自己写的摘要", [&](auto&, const Json& f) { EXPECT_EQ(f["summary"], "我自己写的摘要"); }},
      {"category", std::nullopt, "运动", [&](auto&, const Json& f) { EXPECT_EQ(f["category"], "运动"); }},
      {"tag-add", std::nullopt, "坚持",
       [&](auto&, const Json& f) {
         EXPECT_TRUE(has(f["tags"], "坚持"));
         EXPECT_TRUE(has(f["tags"], "健身房"));  // the engine's tags join the user's
       }},
      {"entity-remove", "张伟", std::nullopt, [&](auto&, const Json& f) { EXPECT_TRUE(f["entityRefs"].empty()); }},
      {"reminder-reject", std::nullopt, std::nullopt, [&](const std::string& id, auto&) { EXPECT_FALSE(reminded(id)); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    std::string id = submit("明天下午三点和张伟去健身房跑步", "during-" + std::to_string(n++)).fragment["id"];
    auto analysed = fragments.analyse_processing(id);
    ASSERT_TRUE(analysed);
    fragments.correct("u1", id, c.field, c.old_value, c.new_value, std::nullopt);
    fragments.write_analysis(*analysed);
    Json f = fragments.get("u1", id);
    EXPECT_EQ(f["state"], "ready");
    c.check(id, f);
  }
  // Without a correction the same note gets all of the engine's work.
  std::string plain = submit("明天下午三点和张伟去健身房跑步", "plain").fragment["id"];
  fragments.process(plain);
  Json f = fragments.get("u1", plain);
  EXPECT_TRUE(has(f["tags"], "健身房"));
  EXPECT_FALSE(f["entityRefs"].empty());
  EXPECT_TRUE(reminded(plain));
}

// A fragment analysed twice (queued at start and again) is written once.
TEST_F(StorageTest, ASecondAnalysisOfTheSameFragmentIsNotWritten) {
  std::string id = submit("周五交报告").fragment["id"];
  auto first = fragments.analyse_processing(id), second = fragments.analyse_processing(id);
  ASSERT_TRUE(first && second);
  fragments.write_analysis(*first);
  fragments.correct("u1", id, "summary", std::nullopt, "交周报", std::nullopt);
  fragments.write_analysis(*second);
  EXPECT_EQ(fragments.get("u1", id)["summary"], "交周报");
  auto runs = tmp.db->prepare("SELECT count(*) FROM usage_runs WHERE user_id = 'u1' AND task = 'organise'");
  ASSERT_TRUE(runs.step());
  EXPECT_EQ(runs.integer(0), 1);
  EXPECT_FALSE(fragments.analyse_processing(id));
}

TEST_F(StorageTest, MemosAndExport) {
  std::string id = submit("周五交报告").fragment["id"];
  Json m = views.create_memo("u1", id, std::string("2026-12-18"), "交报告");
  EXPECT_EQ(views.memos("u1").size(), 1u);
  EXPECT_THROW(views.create_memo("u1", std::string("f-nope"), std::nullopt, "x"), ApiError);
  EXPECT_THROW(views.delete_memo("u2", m["id"]), ApiError);
  Json md = views.export_data("u1", "markdown");
  EXPECT_NE(md["content"].get<std::string>().find("- 周五交报告"), std::string::npos);
  EXPECT_EQ(md["filename"].get<std::string>().substr(md["filename"].get<std::string>().size() - 3), ".md");
  Json js = Json::parse(views.export_data("u1", "json")["content"].get<std::string>());
  EXPECT_EQ(js["fragments"].size(), 1u);
  EXPECT_EQ(js["memos"].size(), 1u);
  views.delete_memo("u1", m["id"]);
  EXPECT_TRUE(views.memos("u1").empty());
}

TEST_F(StorageTest, UsageLedgerCountsThisMonthsWorkPerTaskAtNoCost) {
  Json empty = views.usage("u1");
  EXPECT_TRUE(empty["byTask"].empty());
  EXPECT_EQ(empty["limit"], 0);
  EXPECT_EQ(empty["lastBatchLog"], "本月还没有整理过碎片");

  for (const char* note : {"明天下午三点和张伟开会过方案", "买牛奶", "买牛奶！"}) fragments.process(submit(note).fragment["id"]);
  fragments.process(submit("别人的笔记", std::nullopt, "u2").fragment["id"]);
  Json u = views.usage("u1");
  std::map<std::string, int64_t> runs;
  for (const auto& t : u["byTask"]) {
    EXPECT_EQ(t["cost"], 0);
    runs[t["task"]] = t["runs"];
  }
  EXPECT_EQ(runs, (std::map<std::string, int64_t>{
                      {"整理碎片 · 3 次", 3}, {"识别实体 · 1 次", 1}, {"发现提醒 · 1 次", 1}, {"合并重复 · 1 次", 1}}));
  EXPECT_EQ(u["lastBatchLog"], "本机规则引擎本月整理了 3 条碎片，费用 0 元");
  EXPECT_FALSE(u["throttled"]);

  // Last month's work does not count in a new month.
  clock.advance_minutes(40 * 24 * 60);
  EXPECT_TRUE(views.usage("u1")["byTask"].empty());
}

}  // namespace
