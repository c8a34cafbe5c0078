#include "derived/topics.h"

#include "api/errors.h"
#include "store_fixture.h"

using namespace mirelle;

namespace {

class TopicsTest : public mirelle::testing::StoreTest {
 protected:

  std::string add(const std::string& text) {
    Submission s;
    s.content = text;
    s.captured_at = iso_from_millis(clock.now());
    std::string id = fragments.submit("u1", s).fragment["id"];
    fragments.process(id);
    return id;
  }
  Json topic(const std::string& name) {
    for (const auto& t : topics.list("u1"))
      if (t["name"] == name) return t;
    return nullptr;
  }
};

TEST_F(TopicsTest, RenameFollowsMembersAndNewFragmentsAndCanBeUndone) {
  std::string a = add("和客户开会");
  std::string id = topic("工作")["id"];
  topics.rename("u1", id, "上班");
  EXPECT_EQ(fragments.get("u1", a)["category"], "上班");
  EXPECT_EQ(fragments.get("u1", add("写周报"))["category"], "上班");  // the engine's category follows the rename
  Json t = topic("上班");
  EXPECT_TRUE(t["nameUserEdited"].get<bool>());
  EXPECT_EQ(t["memberCount"], 2);
  ASSERT_EQ(t["events"].size(), 2u);
  EXPECT_EQ(t["events"][1]["type"], "renamed");
  EXPECT_EQ(t["events"][1]["prevName"], "工作");
  EXPECT_TRUE(t["events"][1]["undoable"].get<bool>());

  topics.undo("u1", id, 1);
  EXPECT_EQ(fragments.get("u1", a)["category"], "工作");
  EXPECT_FALSE(topic("工作")["events"][1]["undoable"].get<bool>());
  EXPECT_THROW(topics.undo("u1", id, 1), ApiError);  // once only
  EXPECT_THROW(topics.undo("u1", id, 0), ApiError);  // born cannot be undone
  EXPECT_THROW(topics.undo("u1", id, 9), ApiError);
}

TEST_F(TopicsTest, MergeMovesMembersAndUndoSplitsThemBack) {
  std::string w = add("和客户开会");
  std::string s = add("复习英语单词");
  std::string work = topic("工作")["id"], study = topic("学习")["id"];
  topics.merge("u1", study, work);
  EXPECT_TRUE(topic("学习").is_null());
  EXPECT_EQ(fragments.get("u1", s)["category"], "工作");
  EXPECT_EQ(fragments.get("u1", add("准备英语考试"))["category"], "工作");  // follows the merge
  Json merged = topic("工作");
  EXPECT_EQ(merged["memberCount"], 3);
  Json ev = merged["events"].back();
  EXPECT_EQ(ev["type"], "merged");
  EXPECT_EQ(ev["movedCount"], 1);
  EXPECT_EQ(ev["relatedTopicIds"][0], study);

  topics.undo("u1", work, static_cast<int64_t>(merged["events"].size()) - 1);
  EXPECT_EQ(fragments.get("u1", s)["category"], "学习");
  EXPECT_EQ(fragments.get("u1", w)["category"], "工作");
  EXPECT_FALSE(topic("学习").is_null());
  EXPECT_EQ(topic("工作")["events"].back()["type"], "split");
}

TEST_F(TopicsTest, RefusalsAndBriefs) {
  add("和客户开会");
  add("复习英语单词");
  std::string work = topic("工作")["id"], study = topic("学习")["id"];
  EXPECT_THROW(topics.rename("u1", work, "学习"), ApiError);  // name taken
  EXPECT_THROW(topics.rename("u1", work, "  "), ApiError);
  EXPECT_THROW(topics.merge("u1", work, work), ApiError);
  EXPECT_THROW(topics.merge("u1", work, "t-nope"), ApiError);
  Json brief = topics.brief("u1", work, "2026-W51");
  EXPECT_FALSE(brief["pending"].get<bool>());
  EXPECT_EQ(brief["brief"]["sentences"].size(), 1u);
  EXPECT_TRUE(topics.brief("u1", work, "2026-W40")["brief"]["sentences"].empty());
  EXPECT_TRUE(topic("工作").contains("brief"));
}

}  // namespace
