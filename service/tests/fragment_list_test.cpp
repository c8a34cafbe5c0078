// The fragment list as JSON text: escaping against the JSON library's own output, and the kept
// answer forgotten by every write that changes what it shows.
#include <nlohmann/json.hpp>

#include "fragments/json_text.h"
#include "fragments/list_cache.h"
#include "store_fixture.h"

using namespace mirelle;

namespace {

TEST(JsonText, StringsAreEscapedAsTheJsonLibraryWritesThem) {
  // The last three are not valid UTF-8: a stray byte, a three-byte character missing its end, and
  // an overlong form next to a surrogate. Each must give exactly the replacement characters the
  // library writes, not merely some.
  const std::string cases[] = {
      "",
      "买牛奶",
      "quote \" backslash \\ slash /",
      "tab\tnew\nline\rcr\bbs\fff",
      std::string("nul \0 and \x01 \x1f del \x7f", 21),
      "emoji 😀 and 𠀋",
      "malformed \xff end",
      "cut \xe4\xb9 short",
      "overlong \xc0\xaf and surrogate \xed\xa0\x80",
  };
  for (const auto& s : cases) {
    // A fresh string for each case, because append_json_string adds to what is already there.
    std::string mine;
    append_json_string(mine, s);
    EXPECT_EQ(mine, Json(s).dump(-1, ' ', false, Json::error_handler_t::replace)) << s;
    EXPECT_TRUE(Json::accept(mine)) << s;
  }
}

class FragmentListTest : public mirelle::testing::StoreTest {
 protected:
  std::string add(const std::string& content, const std::string& user = "u1") {
    Submission s;
    s.content = content;
    // The capture time comes from the fake clock, so a test controls the list order by advancing
    // it.
    s.captured_at = iso_from_millis(clock.now());
    std::string id = fragments.submit(user, s).fragment["id"];
    fragments.process(id);
    return id;
  }
  // Looks the fragment up through the list, not a single read, so it sees what a kept answer would
  // show. A missing fragment gives null, whose "state" or "summary" equals none of the expected
  // texts.
  Json find(const std::string& user, const std::string& id) {
    for (const auto& f : fragments.list(user, 100))
      if (f["id"] == id) return f;
    return nullptr;
  }
};

TEST_F(FragmentListTest, TheListHoldsWhatASingleReadHolds) {
  std::string a = add("明天下午三点和张伟开会过方案，\"带上\\报价\"");
  clock.advance_minutes(1);  // the list is newest first; at one instant the order would follow the random ids
  std::string b = add("路过那家咖啡馆，门口的桂花开了");
  Json list = fragments.list("u1", 100);
  ASSERT_EQ(list.size(), 2u);
  // Whole objects are compared, so a field that only one of the two ways of reading writes, or
  // writes differently, is caught.
  EXPECT_EQ(list[0], fragments.get("u1", b));
  EXPECT_EQ(list[1], fragments.get("u1", a));
  // Makes sure the comparison above covered entity references and not just an empty array.
  EXPECT_FALSE(list[1]["entityRefs"].empty());
  EXPECT_EQ(fragments.list("u1", 1).size(), 1u);
  EXPECT_TRUE(fragments.list("u2", 100).empty());
}

TEST_F(FragmentListTest, EveryChangeIsSeenByTheNextList) {
  std::string a = add("和客户开会");
  std::string other = add("和客户开会", "u2");
  // Puts u2's answer in the cache before u1's changes begin.
  fragments.list("u2", 100);
  struct Step {
    const char* what;
    std::function<void()> change;
    std::function<bool()> seen;
  };
  // Filled in by the steps as they run: the first sets b and the later ones use it, so the order
  // of the table matters.
  std::string b, merged_topic;
  const Step steps[] = {
      {"a new capture", [&] { Submission s; s.content = "写周报"; b = fragments.submit("u1", s).fragment["id"]; },
       [&] { return find("u1", b)["state"] == "processing"; }},
      {"the engine's result", [&] { fragments.process(b); }, [&] { return find("u1", b)["state"] == "ready"; }},
      {"a correction", [&] { fragments.correct("u1", a, "summary", std::nullopt, "改过的摘要", std::nullopt); },
       [&] { return find("u1", a)["summary"] == "改过的摘要"; }},
      {"a tag added", [&] { fragments.correct("u1", a, "tag-add", std::nullopt, "加的标签", std::nullopt); },
       [&] { return find("u1", a)["tags"].back() == "加的标签"; }},
      {"a topic merge", [&] {
         // The correction gives b a topic of its own, which the merge then folds back. The loop
         // takes every topic with another name as the target and would keep the last, so u1 should
         // have just one other topic here.
         fragments.correct("u1", b, "category", std::nullopt, "另一个主题", std::nullopt);
         Json ts = topics.list("u1");
         std::string from, into;
         for (const auto& t : ts) (t["name"] == "另一个主题" ? from : into) = t["id"];
         topics.merge("u1", from, into);
         merged_topic = find("u1", a)["category"];
       },
       [&] { return find("u1", b)["category"] == merged_topic; }},
  };
  // The list is read before each change so that there is a kept answer to go stale. Without that
  // read, a write that failed to clear it would go unnoticed.
  for (const auto& step : steps) {
    fragments.list("u1", 100);  // kept from here on
    step.change();
    EXPECT_TRUE(step.seen()) << step.what;
  }
  EXPECT_EQ(find("u2", other)["summary"], fragments.get("u2", other)["summary"]);  // the other account's list is untouched
}

TEST(ListCache, AnAnswerBuiltWhileTheAccountChangedIsNotKept) {
  ListCache cache;
  // Each build returns its own number, so a repeated number means a kept answer and a new one
  // means the builder ran.
  int builds = 0;
  auto build = [&] { return std::to_string(++builds); };
  EXPECT_EQ(*cache.get("u1", 10, build), "1");
  EXPECT_EQ(*cache.get("u1", 10, build), "1");
  EXPECT_EQ(*cache.get("u1", 20, build), "2");  // another limit is another answer
  EXPECT_EQ(*cache.get("u2", 10, build), "3");
  cache.forget("u1");
  EXPECT_EQ(*cache.get("u2", 10, build), "3");
  // The caller still gets the answer it was waiting for, "4", but it may predate the write and is
  // not kept. The next call therefore builds "5", which stays.
  EXPECT_EQ(*cache.get("u1", 10, [&] {
    cache.forget("u1");  // a write committed while the read ran
    return build();
  }), "4");
  EXPECT_EQ(*cache.get("u1", 10, build), "5");
  EXPECT_EQ(*cache.get("u1", 10, build), "5");

  ListCache shared_store(false);  // another instance may write: every answer is built anew
  EXPECT_EQ(*shared_store.get("u1", 10, build), "6");
  EXPECT_EQ(*shared_store.get("u1", 10, build), "7");
}

}  // namespace
