// The organiser's rules: words and their parts of speech, people, recurring threads, and what
// corrections teach. Names and words here are not those of any sample the rules were tried on.
#include <algorithm>

#include "engine/analyse.h"
#include "engine/dictionary.h"
#include "engine/segment.h"
#include "store_fixture.h"
#include "util/text.h"

using namespace mirelle;
using namespace mirelle::engine;

namespace {

bool has(const std::vector<std::string>& list, const std::string& v) { return std::find(list.begin(), list.end(), v) != list.end(); }

std::vector<std::string> people_of(const std::string& text, const UserMemory& memory = {}) {
  std::vector<std::string> out;
  for (const auto& e : find_entities(text, memory))
    if (e.type == "person") out.push_back(e.name);
  return out;
}

TEST(Words, TheDictionaryCutsWordsAndKnowsTheirParts) {
  ASSERT_TRUE(Dictionary::shared().loaded()) << "install python3-jieba (or set ZORV_DICTIONARY)";
  struct Case {
    const char* text;
    const char* word;
    bool noun;
  } cases[] = {
      {"供应商报价又涨了", "供应商", true},     // ICU's breaks give 供应 + 商
      {"我们用小程序下单", "小程序", true},     // a word the dictionary lacks, from the engine's own table
      {"周末去菜市场买排骨", "菜市场", true},
      {"下班后去便利店", "便利店", true},
      {"物业费这个月涨价", "物业费", true},
      {"晚上讨论排期", "讨论", false},
  };
  for (const auto& c : cases) {
    auto words = segment(c.text);
    auto it = std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == c.word; });
    ASSERT_NE(it, words.end()) << c.text << " has the word " << c.word;
    EXPECT_EQ(is_noun_pos(it->pos), c.noun) << c.word << " is tagged " << it->pos;
  }
  // Latin and digits stay whole; punctuation is no word.
  auto mixed = segment("OKR对齐，Q2目标");
  EXPECT_EQ(mixed.front().text, "OKR");
  EXPECT_TRUE(std::any_of(mixed.begin(), mixed.end(), [](const Word& w) { return w.text == "Q2"; }));
  EXPECT_TRUE(std::any_of(mixed.begin(), mixed.end(), [](const Word& w) { return w.text == "，" && !w.is_word; }));
}

TEST(Words, TagsAreContentWordsOnly) {
  struct Case {
    const char* text;
    std::vector<std::string> kept, dropped;
  } cases[] = {
      {"物业合同今天续签了，押金退回来了", {"物业合同", "押金"}, {"今天", "回来"}},
      {"赵磊把装修预算表发给我看了", {"赵磊", "预算表"}, {"发给", "看了", "把装"}},
      {"周末去爬山，累死了，膝盖太疼", {"爬山", "膝盖"}, {"累死", "太疼", "死了"}},
      {"下周三下午两点交季度报告", {"季度报告"}, {"下周三", "两点", "下午"}},
      {"晚八点陪儿子练钢琴，练了两个小时", {"钢琴"}, {"晚八点", "两个小时", "小时"}},
      {"慢慢来，天天练钢琴", {"钢琴"}, {"慢慢", "天天"}},
      {"那本书讲得很透，很有意思", {}, {"那本书", "有意思", "很透"}},
  };
  for (const auto& c : cases) {
    auto a = analyse(c.text, 0);
    std::string got;
    for (const auto& t : a.tags) got += t + " ";
    for (const auto& k : c.kept) EXPECT_TRUE(has(a.tags, k)) << c.text << " keeps " << k << "; got " << got;
    for (const auto& d : c.dropped) EXPECT_FALSE(has(a.tags, d)) << c.text << " drops " << d << "; got " << got;
    EXPECT_LE(a.tags.size(), 3u);
  }
  // A tag the user took off is not put on again.
  EXPECT_FALSE(has(find_tags("押金退回来了", 3, {}, {"押金"}), "押金"));
}

TEST(People, NamesInAnyPositionFamilyTitlesAndPetNames) {
  struct Case {
    const char* text;
    std::vector<std::string> people;    // found for sure
    std::vector<std::string> unsure;    // names one line cannot prove
  } cases[] = {
      {"孙婷说下周要搬家", {"孙婷"}, {}},                 // a name before a verb of saying
      {"把文件发给许文看看", {"许文"}, {}},               // after 给, and not 许文看
      {"明天带我妈去复诊", {"妈妈"}, {}},                 // 我妈 is 妈妈
      {"老婆说周末回娘家", {"老婆"}, {}},
      {"何总让我改一下报价单", {"何总"}, {}},             // surname and title
      {"郑师兄推荐了一本书", {"郑师兄"}, {}},
      {"方案改完发给钱经理", {"钱经理"}, {}},
      {"老孙今天请假了", {"老孙"}, {}},                   // 老 + surname
      {"乐乐学会了骑车", {"乐乐"}, {}},                   // a doubled pet name with a person's verb
      {"曹阳那边还没回", {}, {"曹阳"}},                   // a name, not yet sure
      {"用小程序下单了", {}, {}},                         // not 小程
      {"违约金总额要再算", {}, {}},                       // not 金总
      {"价格高了不少", {}, {}},
      {"慢慢来，天天练", {}, {}},                         // doubled words that are not names
      {"周五交付，江边散步", {}, {}},
      {"和同事讨论项目进度", {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> unsure;
    auto found = find_entities(c.text, {}, &unsure);
    std::vector<std::string> people;
    for (const auto& e : found)
      if (e.type == "person") people.push_back(e.name);
    EXPECT_EQ(people, c.people) << c.text;
    EXPECT_EQ(unsure, c.unsure) << c.text;
  }
}

TEST(People, WhatOneLineShowedIsFoundOnTheOthers) {
  UserMemory memory;
  memory.people = {"曹阳", "乐乐"};
  struct Case {
    const char* text;
    std::vector<std::string> people;
  } cases[] = {
      {"曹阳那边还没回", {"曹阳"}},
      {"文档曹阳在改", {"曹阳"}},
      {"乐乐的仓鼠到了", {"乐乐"}},
      {"阳光很好", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(people_of(c.text, memory), c.people) << c.text;
  // A family member's line is a family line, whatever else it names.
  memory.family = {"乐乐"};
  EXPECT_EQ(analyse("乐乐想学游泳", 0, memory).category.value_or("-"), "家庭");
  // A removed name stays off.
  memory.removed_entities = {"曹阳"};
  EXPECT_TRUE(people_of("曹阳说可以", memory).empty());
}

TEST(Threads, WordsThatMayRecur) {
  struct Case {
    const char* text;
    std::vector<std::string> words, not_words;
  } cases[] = {
      {"物业合同今天续签了", {"物业合同", "合同"}, {"今天"}},
      {"OKR初稿写完了", {"OKR", "初稿"}, {}},
      {"装修开工了，水电先改", {"装修", "水电"}, {}},
      {"晨跑五公里，配速不错", {}, {"晨跑", "配速", "公里"}},  // everyday activity: a category, not a thread
      {"孙婷说下周要搬家", {}, {"孙婷"}},
  };
  for (const auto& c : cases) {
    auto w = thread_words(c.text);
    for (const auto& x : c.words) EXPECT_TRUE(has(w, x)) << c.text << " offers " << x;
    for (const auto& x : c.not_words) EXPECT_FALSE(has(w, x)) << c.text << " does not offer " << x;
  }
  UserMemory memory;
  memory.threads = {{"物业合同", "project"}};
  memory.aliases = {{"合同", "物业合同"}};
  auto e = find_entities("合同里的违约条款要改", memory);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].name, "物业合同");
}

class Organising : public mirelle::testing::StoreTest {
 protected:
  std::string line(const std::string& text, const std::string& at) {
    Submission s;
    s.content = text;
    s.captured_at = at;
    std::string id = fragments.submit("u1", s).fragment["id"];
    fragments.process(id);
    return id;
  }
  std::vector<std::string> names(const std::string& id, const char* type = nullptr) {
    Json f = fragments.get("u1", id);
    std::vector<std::string> out;
    for (const auto& ref : f["entityRefs"]) {
      auto q = tmp.db->prepare("SELECT name, type FROM entities WHERE id = ?");
      q.bind(ref.get<std::string>());
      if (q.step() && (!type || q.text(1) == type)) out.push_back(q.text(0));
    }
    return out;
  }
  std::string category(const std::string& id) { return fragments.get("u1", id)["category"].is_string() ? fragments.get("u1", id)["category"].get<std::string>() : ""; }
};

TEST_F(Organising, AThingOnThreeLinesOfTwoDaysBecomesAThreadWithAllItsLines) {
  std::string a = line("物业合同今天发过来了", "2026-12-01T02:00:00.000Z");
  std::string b = line("物业合同的违约条款要改", "2026-12-01T06:00:00.000Z");
  EXPECT_TRUE(names(a).empty());  // twice on one day is not yet a thread
  std::string c = line("物业合同签了，押金退回", "2026-12-03T02:00:00.000Z");
  std::string d = line("合同复印件交给前台", "2026-12-05T02:00:00.000Z");  // the shorter name joins the thread
  for (const auto& id : {a, b, c, d}) EXPECT_EQ(names(id), std::vector<std::string>{"物业合同"}) << fragments.get("u1", id)["content"];
  auto q = tmp.db->prepare("SELECT type FROM entities WHERE name = '物业合同'");
  ASSERT_TRUE(q.step());
  EXPECT_NE(q.text(0), "person");
}

TEST_F(Organising, ANameSeenTwiceBecomesAPersonOnBothLines) {
  std::string a = line("曹阳那边还没回", "2026-12-01T02:00:00.000Z");
  EXPECT_TRUE(names(a, "person").empty());
  std::string b = line("文档曹阳还在改", "2026-12-02T02:00:00.000Z");
  EXPECT_EQ(names(a, "person"), std::vector<std::string>{"曹阳"});
  EXPECT_EQ(names(b, "person"), std::vector<std::string>{"曹阳"});
  // Sure on one line (a name before 说): the earlier unsure line is found too.
  std::string c = line("邹敏那边在排期", "2026-12-03T02:00:00.000Z");
  line("邹敏说明天给结果", "2026-12-04T02:00:00.000Z");
  EXPECT_EQ(names(c, "person"), std::vector<std::string>{"邹敏"});
}

TEST_F(Organising, CorrectionsTeach) {
  struct Case {
    std::vector<std::string> corrected;
    std::string category;
    std::vector<std::string> similar;
  } cases[] = {
      {{"水库钓了三条鲫鱼", "周六去河边钓鱼，鱼竿断了", "夜钓两小时，只钓到一条鲫鱼"}, "钓鱼", {"清早去水库钓鱼", "鲫鱼今天不开口"}},
      {{"给绿萝换了个大盆", "绿萝浇水别太勤", "阳台的绿萝黄叶了"}, "养花", {"绿萝又长了新叶", "给绿萝浇水"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    for (const auto& text : c.corrected) {
      std::string id = line(text, "2026-12-0" + std::to_string(1 + n++ % 8) + "T02:00:00.000Z");
      fragments.correct("u1", id, "category", std::nullopt, c.category, std::nullopt);
    }
    for (const auto& text : c.similar) EXPECT_EQ(category(line(text, "2026-12-10T02:00:00.000Z")), c.category) << text;
  }
  // A topic the user made of 健康 lines is placed beside 健康 on the shelf, not left waiting.
  std::string run = line("晨跑五公里，膝盖有点酸", "2026-12-10T23:00:00.000Z");
  ASSERT_EQ(category(run), "健康");
  fragments.correct("u1", run, "category", std::string("健康"), std::string("跑步"), std::nullopt);
  Json placed;
  for (const auto& t : topics.list("u1"))
    if (t["name"] == "跑步") placed = t;
  ASSERT_FALSE(placed.is_null());
  EXPECT_EQ(placed["mountedFolderId"], "cell-health");
  // A removed entity stays off similar lines; a removed tag too.
  std::string wrong = line("约了小鹿咖啡的外卖", "2026-12-11T02:00:00.000Z");
  for (const auto& name : names(wrong)) fragments.correct("u1", wrong, "entity-remove", name, std::nullopt, std::nullopt);
  std::string person = line("和靳川对一下周报", "2026-12-11T03:00:00.000Z");
  ASSERT_EQ(names(person, "person"), std::vector<std::string>{"靳川"});
  fragments.correct("u1", person, "entity-remove", std::string("靳川"), std::nullopt, std::nullopt);
  EXPECT_TRUE(names(line("和靳川再对一下周报", "2026-12-12T03:00:00.000Z"), "person").empty());
  std::string tagged = line("押金退回来了", "2026-12-12T04:00:00.000Z");
  fragments.correct("u1", tagged, "tag-remove", std::string("押金"), std::nullopt, std::nullopt);
  Json again = fragments.get("u1", line("押金还没退", "2026-12-12T05:00:00.000Z"));
  EXPECT_EQ(std::find(again["tags"].begin(), again["tags"].end(), "押金"), again["tags"].end());
}

}  // namespace
