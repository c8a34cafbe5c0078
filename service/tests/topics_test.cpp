/*
 * Runs notes through submission and processing, then checks the topics, briefs and entities that
 * come out of them. The tests find a topic by the category its members carry, and pass its id to
 * rename, merge, undo or brief. Each topic keeps a list of events, and undo takes an index into
 * that list. Topics are read again after a change, because the Json in hand is a snapshot.
 * Submissions made through the helper are stamped from the fixture's clock, so moving that clock
 * decides which week they fall in.
 */
#include "derived/topics.h"

#include "api/errors.h"
#include "store_fixture.h"

using namespace mirelle;

namespace {

class TopicsTest : public mirelle::testing::StoreTest {
 protected:

  // Processes the fragment before returning, so its category and topic can be checked straight
  // away.
  std::string add(const std::string& text) {
    Submission s;
    s.content = text;
    s.captured_at = iso_from_millis(clock.now());
    std::string id = fragments.submit("u1", s).fragment["id"];
    fragments.process(id);
    return id;
  }
  // Matches on the underlying name, not displayName, so a renamed topic is still found under its
  // old name. A topic that is not listed comes back as a null Json, which the merge test relies
  // on.
  Json topic(const std::string& name) {
    for (const auto& t : topics.list("u1"))
      if (t["name"] == name) return t;
    return nullptr;
  }
};

TEST_F(TopicsTest, RenameSetsTheShownNameWhichTheEngineNeverOverwritesAndCanBeUndone) {
  std::string a = add("和客户开会");
  std::string id = topic("工作")["id"];
  topics.rename("u1", id, "  上班  ");
  EXPECT_EQ(fragments.get("u1", a)["category"], "工作");  // members keep the category they were filed under
  EXPECT_EQ(fragments.get("u1", add("写周报"))["category"], "工作");  // and the engine keeps filing there
  Json t = topic("工作");
  EXPECT_EQ(t["displayName"], "上班");
  EXPECT_TRUE(t["nameUserEdited"].get<bool>());
  // The second member is the one added inside the expectation above. Filing it left no event, so
  // the list holds just born at 0 and renamed at 1.
  EXPECT_EQ(t["memberCount"], 2);
  ASSERT_EQ(t["events"].size(), 2u);
  EXPECT_EQ(t["events"][1]["type"], "renamed");
  EXPECT_EQ(t["events"][1]["prevName"], "工作");
  EXPECT_EQ(t["events"][1]["newName"], "上班");
  EXPECT_TRUE(t["events"][1]["undoable"].get<bool>());

  topics.rename("u1", id, "客户");
  t = topic("工作");
  EXPECT_EQ(t["events"][2]["prevName"], "上班");
  EXPECT_FALSE(t["events"][1]["undoable"].get<bool>());  // only the newest rename can be taken back
  EXPECT_EQ(fragments.get("u1", add("整理会议纪要"))["category"], "工作");
  EXPECT_EQ(topic("工作")["displayName"], "客户");

  // Index 2 is the rename from 上班 to 客户. Undo keeps that event, marks it no longer undoable and
  // appends another renamed event leading back to 上班. The name still counts as user edited, since
  // 上班 was itself typed by the user.
  topics.undo("u1", id, 2);
  t = topic("工作");
  EXPECT_EQ(t["displayName"], "上班");
  EXPECT_TRUE(t["nameUserEdited"].get<bool>());
  EXPECT_FALSE(t["events"][2]["undoable"].get<bool>());
  EXPECT_EQ(t["events"].back()["type"], "renamed");
  EXPECT_EQ(t["events"].back()["newName"], "上班");
  EXPECT_THROW(topics.undo("u1", id, 2), ApiError);  // once only
  EXPECT_THROW(topics.undo("u1", id, 0), ApiError);  // born cannot be undone
  EXPECT_THROW(topics.undo("u1", id, 9), ApiError);
}

// With no earlier user name to return to, undo removes displayName altogether instead of setting
// it to 工作, and clears the edited flag.
TEST_F(TopicsTest, UndoingTheFirstRenameGivesTheNameBackToTheService) {
  add("和客户开会");
  std::string id = topic("工作")["id"];
  topics.rename("u1", id, "上班");
  topics.undo("u1", id, 1);
  Json t = topic("工作");
  EXPECT_FALSE(t.contains("displayName"));
  EXPECT_FALSE(t["nameUserEdited"].get<bool>());
}

// A new name is checked against both the shown and the underlying names of other topics, so 工作
// stays taken while that topic is shown as 日常.
TEST_F(TopicsTest, ShownNamesStayUnique) {
  add("和客户开会");
  add("复习英语单词");
  std::string work = topic("工作")["id"], study = topic("学习")["id"];
  topics.rename("u1", work, "日常");
  EXPECT_THROW(topics.rename("u1", study, "日常"), ApiError);
  EXPECT_THROW(topics.rename("u1", study, "工作"), ApiError);  // still the name its members carry
  // A category typed as the shown name files into that topic.
  std::string f = add("随手一记");
  EXPECT_EQ(fragments.correct("u1", f, "category", std::nullopt, "日常", std::nullopt)["category"], "工作");
}

TEST_F(TopicsTest, ATopicLeftWithoutMembersDiesAndIsBornAgainWhenOneReturns) {
  std::string f = add("复习英语单词");
  // Moves the only member away. The emptied topic stays in the list with a count of 0, so its
  // history can still be read.
  fragments.correct("u1", f, "category", "学习", "工作", std::nullopt);
  Json t = topic("学习");
  ASSERT_FALSE(t.is_null());
  EXPECT_EQ(t["memberCount"], 0);
  EXPECT_EQ(t["events"].back()["type"], "died");
  EXPECT_FALSE(t["events"].back()["undoable"].get<bool>());
  EXPECT_EQ(t["peakCount"], 1);  // the level stays
  add("准备英语考试");
  EXPECT_EQ(topic("学习")["events"].back()["type"], "born");
}

TEST_F(TopicsTest, MergeMovesMembersAndUndoSplitsThemBack) {
  std::string w = add("和客户开会");
  std::string s = add("复习英语单词");
  std::string work = topic("工作")["id"], study = topic("学习")["id"];
  // The first topic is merged into the second: 学习 leaves the list and its members are refiled
  // under 工作.
  topics.merge("u1", study, work);
  EXPECT_TRUE(topic("学习").is_null());
  EXPECT_EQ(fragments.get("u1", s)["category"], "工作");
  EXPECT_EQ(fragments.get("u1", add("准备英语考试"))["category"], "工作");  // follows the merge
  Json merged = topic("工作");
  // Three members are the two original notes plus the one added after the merge. movedCount stays
  // 1 because only one note was in 学习 when the merge happened.
  EXPECT_EQ(merged["memberCount"], 3);
  Json ev = merged["events"].back();
  EXPECT_EQ(ev["type"], "merged");
  EXPECT_EQ(ev["movedCount"], 1);
  EXPECT_EQ(ev["relatedTopicIds"][0], study);

  // The merge is the newest event, so its index is the list size minus one. Undoing it appends a
  // split event to the surviving topic.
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
  // A week in which the topic has no notes gives an empty brief that is not pending, so a caller
  // has nothing to wait for.
  EXPECT_TRUE(topics.brief("u1", work, "2026-W40")["brief"]["sentences"].empty());
  EXPECT_FALSE(topics.brief("u1", work, "2026-W40")["pending"].get<bool>());
  Json current = topic("工作");
  ASSERT_TRUE(current.contains("brief"));
  EXPECT_FALSE(current["brief"].contains("groups"));  // nobody named: no groups at all
}

TEST_F(TopicsTest, APastWeeksBriefIsWrittenAtOnceThenKept) {
  add("和客户开会");
  std::string work = topic("工作")["id"];
  EXPECT_FALSE(topics.brief("u1", work, "2026-W51")["pending"].get<bool>());  // this week's is live
  // Seven days in minutes, 10080, which turns 2026-W51 from the current week into a past one.
  clock.advance_minutes(7 * 24 * 60);
  // The engine can write a past week's brief at once: no waiting on "pending".
  Json written = topics.brief("u1", work, "2026-W51");
  EXPECT_FALSE(written["pending"].get<bool>());
  EXPECT_EQ(written["brief"]["sentences"].size(), 1u);
  // Reads the stored row directly, to show that the brief was saved and not just returned. Without
  // a row it gives null, which fails the comparison.
  auto kept = [&] {
    auto q = tmp.db->prepare("SELECT brief FROM topic_briefs WHERE topic_id = ? AND week = '2026-W51'");
    q.bind(work);
    return q.step() ? Json::parse(q.text(0)) : Json();
  };
  EXPECT_EQ(kept(), written["brief"]);
  // A new member makes it a different brief, written anew at once.
  Submission late;
  late.content = "写周报，交给老板";
  // Set by hand to a Tuesday inside 2026-W51. The helper would stamp the note with the advanced
  // clock and file it in the following week, leaving the kept brief unchanged.
  late.captured_at = "2026-12-15T03:00:00.000Z";
  fragments.process(fragments.submit("u1", late).fragment["id"]);
  Json again = topics.brief("u1", work, "2026-W51");
  EXPECT_FALSE(again["pending"].get<bool>());
  EXPECT_GT(again["brief"]["sentences"].size(), 1u);
  EXPECT_EQ(kept(), again["brief"]);
}

// Three notes name two people, one of them twice, which gives two groups. The person with a single
// note comes first, so groups are not ordered by size.
TEST_F(TopicsTest, BriefGroupsByThePeopleNamed) {
  add("和王老师开会过方案");
  add("给王老师发会议纪要");
  add("和李总开会谈合同");
  Json brief = topic("工作")["brief"];
  ASSERT_TRUE(brief.contains("groups"));
  ASSERT_EQ(brief["groups"].size(), 2u);
  EXPECT_EQ(brief["groups"][0]["name"], "李总");
  EXPECT_EQ(brief["groups"][1]["fragIds"].size(), 2u);
}

// Spellings that differ only in case, or in a hyphen for a space, count as one entity. The first
// one seen becomes displayName and the later ones become aliases in order of appearance, giving
// three mentions in all.
TEST_F(TopicsTest, OtherSpellingsOfAnEntityFoldIntoItAsAliases) {
  add("读了「Side Project」的文章");
  add("又想起「side-project」这个说法");
  add("「SIDE PROJECT」要早点开始");
  add("和张伟聊《三体》");
  Json list = views.entities("u1");
  Json side;
  for (const auto& e : list)
    if (e["displayName"] == "Side Project") side = e;
  ASSERT_FALSE(side.is_null());
  EXPECT_EQ(side["mentionCount"], 3);
  EXPECT_EQ(side["aliases"], Json({"side-project", "SIDE PROJECT"}));
  for (const auto& e : list)
    if (e["displayName"] != "Side Project") {
      EXPECT_TRUE(e["aliases"].empty()) << e["displayName"];
    }
}

}  // namespace
