// Imported lines in the store: stable client ids, the preview's counts, batches that add
// nothing twice, the engine keeping the source's tags and category, and live captures taking
// the processing queue ahead of an import.
#include <gtest/gtest.h>

#include "api/errors.h"
#include "import/importer.h"
#include "store_fixture.h"

using namespace mirelle;
using namespace mirelle::import;

namespace {

class ImportStore : public mirelle::testing::StoreTest {
 protected:
  Importer importer{*tmp.db, clock, fragments};

  static Line line(const std::string& content, const std::string& iso, std::vector<std::string> tags = {},
                   std::optional<std::string> category = std::nullopt) {
    Line l;
    l.content = content;
    l.captured_ms = *millis_from_iso(iso);
    l.tags = std::move(tags);
    l.category = std::move(category);
    l.scope = "a.md";
    return l;
  }
  // The batch body a client sends for the preview's lines.
  static Json batch_of(const Json& preview) {
    Json lines = Json::array();
    for (const auto& l : preview["lines"]) {
      Json b = {{"clientId", l["clientId"]}, {"content", l["content"]}, {"capturedAt", l["capturedAt"]}, {"tags", l["tags"]}};
      if (l.contains("category")) b["category"] = l["category"];
      lines.push_back(b);
    }
    return {{"lines", lines}, {"memos", preview["memos"]}};
  }
  Stored store(const Json& body) { return importer.store("u1", incoming_lines(body), incoming_memos(body)); }
  void process_all() {
    clock.t += 1000;
    for (int round = 0; round < 100; ++round) {
      auto ids = fragments.claim_due("w", 16, 15000, 400);
      if (ids.empty()) return;
      for (const auto& id : ids) fragments.process(id);
    }
  }
};

TEST_F(ImportStore, ClientIdsAreStableAndTellRepeatsApart) {
  Line a = line("买菜", "2024-03-05T04:00:00.000Z");
  EXPECT_EQ(client_id_for(a, 0), client_id_for(a, 0));
  EXPECT_NE(client_id_for(a, 0), client_id_for(a, 1));  // the same words twice in one file are two lines
  Line b = a;
  b.scope = "b.md";
  EXPECT_NE(client_id_for(a, 0), client_id_for(b, 0));
  EXPECT_EQ(client_id_for(a, 0).rfind("imp-", 0), 0u);
  EXPECT_EQ(client_id_for(a, 0).size(), 36u);
}

TEST_F(ImportStore, PreviewCountsAndImportingTwiceAddsNothing) {
  Source src;
  src.kind = "markdown";
  src.lines = {line("买菜", "2024-03-05T04:00:00.000Z", {"生活"}), line("买菜", "2024-03-05T04:00:01.000Z"),
               line("跑步五公里", "2021-03-02T04:00:00.000Z")};
  Json p = importer.preview("u1", "a.md", src);
  EXPECT_EQ(p["count"], 3);
  EXPECT_EQ(p["existing"], 0);
  EXPECT_EQ(p["earliest"], "2021-03-02");
  EXPECT_EQ(p["latest"], "2024-03-05");
  Stored first = store(batch_of(p));
  EXPECT_EQ(first.added, 3);
  Stored again = store(batch_of(p));
  EXPECT_EQ(again.added, 0);
  EXPECT_EQ(again.existing, 3);
  EXPECT_EQ(importer.preview("u1", "a.md", src)["existing"], 3);
  EXPECT_EQ(importer.preview("u2", "a.md", src)["existing"], 0);  // another account has none of them
  Json list = fragments.list("u1", 10);
  ASSERT_EQ(list.size(), 3u);
  for (const auto& f : list) {
    EXPECT_EQ(f["channel"], "import");
    EXPECT_EQ(f["state"], "processing");
  }
  EXPECT_EQ(list[2]["capturedAt"], "2021-03-02T04:00:00.000Z");
}

TEST_F(ImportStore, APreviewOfSeveralPeoplesLinesNamesThem) {
  Source src;
  src.kind = "memos";
  for (const char* who : {"mum", "me", "me"}) {
    Line l = line(std::string(who) + " 的一条", "2021-03-02T02:20:30.000Z");
    l.author = who;
    src.lines.push_back(l);
  }
  Json p = importer.preview("u1", "memos_prod.db", src);
  EXPECT_EQ(p["authors"], Json::parse(R"([{"name":"me","count":2},{"name":"mum","count":1}])"));
  EXPECT_EQ(p["lines"][0]["author"], "mum");
  src.lines.resize(1);
  EXPECT_FALSE(importer.preview("u1", "memos_prod.db", src).contains("authors"));
}

TEST_F(ImportStore, TheSameWordsAtTheSameMomentAreAlreadyThere) {
  Submission s;
  s.content = "周五交报告";
  s.captured_at = "2026-12-14T03:00:00.000Z";
  fragments.submit("u1", s);
  Source src;
  src.kind = "mirelle-json";
  src.lines = {line("周五交报告", "2026-12-14T03:00:00.000Z"), line("周五交报告", "2026-12-14T03:00:05.000Z")};
  Json p = importer.preview("u1", "mirelle.json", src);
  EXPECT_EQ(p["existing"], 1);
  EXPECT_TRUE(p["lines"][0].value("existing", false));
  Stored out = store(batch_of(p));
  EXPECT_EQ(out.added, 1);
  EXPECT_EQ(out.existing, 1);
}

TEST_F(ImportStore, ALineThatNamedOnlyItsDayIsThereWhenTheDayHoldsItsWords) {
  Submission s;
  s.content = "周五交报告";
  s.captured_at = "2026-12-14T03:00:00.000Z";  // 11:00 on the 14th in Shanghai
  fragments.submit("u1", s);
  Source src;
  src.kind = "mirelle-markdown";
  auto day_line = [](const std::string& content, const std::string& iso) {
    Line l = line(content, iso);
    l.day_only = true;
    return l;
  };
  src.lines = {day_line("周五交报告", "2026-12-14T04:00:00.000Z"),   // noon of the same day: there
               day_line("周五交报告", "2026-12-14T04:00:01.000Z"),   // the same words again that day: a second line
               day_line("周五交报告", "2026-12-14T16:30:00.000Z"),   // 00:30 on the 15th
               line("周五交报告", "2026-12-14T04:00:02.000Z")};      // a moment of its own: a new line
  Json p = importer.preview("u1", "mirelle.md", src);
  EXPECT_EQ(p["existing"], 1);
  EXPECT_TRUE(p["lines"][0].value("existing", false));
  EXPECT_TRUE(p["lines"][0].value("dayOnly", false));
  // Once imported, the day's own count does not take in the imported lines: all four are there by id.
  store(batch_of(p));
  Json again = importer.preview("u1", "mirelle.md", src);
  EXPECT_EQ(again["existing"], 4);
}

TEST_F(ImportStore, ALargeFileIsCheckedAgainstTheAccountAsASmallOneIs) {
  Submission s;
  s.content = "第 3 条";
  s.captured_at = "2026-12-14T03:00:00.000Z";
  fragments.submit("u1", s);
  s.content = "第 5 条";
  s.captured_at = "2026-12-14T05:00:00.000Z";
  fragments.submit("u1", s);
  Source src;
  src.kind = "markdown";
  for (int i = 0; i < 2500; ++i) {
    Line l = line("第 " + std::to_string(i % 8) + " 条", i == 5 ? "2026-12-14T05:00:00.000Z" : "2026-12-14T04:00:00.000Z");
    l.captured_ms += i == 5 ? 0 : i * 1000;
    l.day_only = i != 5;
    src.lines.push_back(l);
  }
  store(batch_of(importer.preview("u1", "a.md", Source{src.kind, {src.lines.begin() + 100, src.lines.begin() + 110}, {}})));
  Json whole = importer.preview("u1", "a.md", src);  // read whole: more lines than are asked one by one
  Source head{src.kind, {src.lines.begin(), src.lines.begin() + 120}, {}};
  Json asked = importer.preview("u1", "a.md", head);
  std::vector<bool> a, b;
  for (size_t i = 0; i < 120; ++i) {
    a.push_back(whole["lines"][i].value("existing", false));
    b.push_back(asked["lines"][i].value("existing", false));
  }
  EXPECT_EQ(a, b);
  EXPECT_TRUE(b[3]);    // imported before (the same id as the part's own "第 3 条")
  EXPECT_TRUE(b[11]);   // the same words on the same day as the capture
  EXPECT_FALSE(b[19]);  // those words a third time that day: a line of its own
  EXPECT_TRUE(b[5]);    // the capture's moment
  EXPECT_FALSE(b[22]);  // words the account holds only as an imported line of another place
}

TEST_F(ImportStore, TheEngineKeepsTheSourcesTagsAndCategory) {
  Source src;
  src.kind = "mirelle-json";
  src.lines = {line("明天和王老师开会讨论项目", "2026-12-14T03:00:00.000Z", {"私人标签"}, std::string("我的分类")),
               line("明天和王老师开会讨论项目方案", "2026-12-14T04:00:00.000Z")};
  store(batch_of(importer.preview("u1", "mirelle.json", src)));
  process_all();
  Json list = fragments.list("u1", 10);
  ASSERT_EQ(list.size(), 2u);
  const Json& kept = list[1];
  EXPECT_EQ(kept["state"], "ready");
  EXPECT_EQ(kept["tags"], Json::array({"私人标签"}));
  EXPECT_EQ(kept["category"], "我的分类");
  EXPECT_EQ(kept["modelVersion"], "rule-engine-v1");
  const Json& organised = list[0];  // no tags or category of its own: the engine's
  EXPECT_EQ(organised["state"], "ready");
  EXPECT_EQ(organised["category"], "工作");
  EXPECT_FALSE(organised["tags"].empty());
  bool topic = false;
  for (const auto& t : topics.list("u1")) topic = topic || t["name"] == "我的分类";
  EXPECT_TRUE(topic);
}

TEST_F(ImportStore, RemindersComeWithTheirLinesOnce) {
  Source src;
  src.kind = "mirelle-json";
  src.lines = {line("周五交报告", "2026-12-14T03:00:00.000Z")};
  src.memos = {Memo{"交报告", std::string("2026-12-18"), 0}, Memo{"买书", std::nullopt, std::nullopt}};
  Json body = batch_of(importer.preview("u1", "mirelle.json", src));
  store(body);
  store(body);
  Json memos = views.memos("u1");
  ASSERT_EQ(memos.size(), 2u);
  Json f = fragments.list("u1", 1)[0];
  int linked = 0;
  for (const auto& m : memos) linked += m["fragmentId"] == f["id"];
  EXPECT_EQ(linked, 1);
}

TEST_F(ImportStore, BadBatchesAreRefusedWhole) {
  auto refused = [&](const Json& body) {
    try {
      store(body);
      return false;
    } catch (const ApiError& e) {
      return e.status == 400;
    }
  };
  Json ok = {{"clientId", "imp-1"}, {"content", "一"}, {"capturedAt", "2026-12-14T03:00:00.000Z"}};
  EXPECT_TRUE(refused(Json::object()));
  EXPECT_TRUE(refused({{"lines", Json::array({ok, {{"clientId", "imp-2"}, {"content", " "}, {"capturedAt", "2026-12-14T03:00:00.000Z"}}})}}));
  EXPECT_TRUE(refused({{"lines", Json::array({{{"clientId", "imp-2"}, {"content", "二"}, {"capturedAt", "昨天"}}})}}));
  EXPECT_TRUE(refused({{"lines", Json::array({{{"content", "二"}, {"capturedAt", "2026-12-14T03:00:00.000Z"}}})}}));
  EXPECT_TRUE(refused({{"lines", Json(std::vector<Json>(501, ok))}}));
  EXPECT_EQ(fragments.list("u1", 10).size(), 0u);
}

TEST_F(ImportStore, LiveCapturesAreClaimedAheadOfAnImport) {
  Source src;
  src.kind = "markdown";
  for (int i = 0; i < 40; ++i) src.lines.push_back(line("导入的第 " + std::to_string(i) + " 条", "2024-03-05T04:00:00.000Z"));
  store(batch_of(importer.preview("u1", "a.md", src)));
  Submission s;
  s.content = "刚刚打的一行";
  std::string live = fragments.submit("u1", s).fragment["id"];
  clock.t += 1000;
  EXPECT_EQ(fragments.claim_due("w1", 16, 15000, 400), (std::vector<std::string>{live}));
  auto imported = fragments.claim_due("w1", 16, 15000, 400);
  EXPECT_EQ(imported.size(), static_cast<size_t>(kImportClaimBatch));  // a short batch, so the next live line waits little
}

}  // namespace
