/*
 * Keeps a user's memos in the store and decides which of the user's devices may announce one.
 * Input is checked before a transaction is opened; the checks on who owns a line or memo run
 * inside it, so a refusal leaves before the commit. Each statement is bound to the user id or
 * follows such a check, and another user's memo gets the same 404 as one that doesn't exist.
 */
#include "derived/memos.h"

#include "api/errors.h"
#include "util/ids.h"
#include "util/text.h"

namespace mirelle {

using Json = nlohmann::json;

Json Memos::list(const std::string& user_id) {
  auto guard = db_.lock();
  Json out = Json::array();
  auto q = db_.prepare("SELECT id, fragment_id, at, what FROM memos WHERE user_id = ? ORDER BY created_at, id");
  q.bind(user_id);
  while (q.step()) {
    Json m = {{"id", q.text(0)}, {"what", q.text(3)}};
    m["fragmentId"] = q.is_null(1) ? Json() : Json(q.text(1));
    m["at"] = q.is_null(2) ? Json() : Json(q.text(2));
    out.push_back(m);
  }
  return out;
}

Json Memos::create(const std::string& user_id, const std::optional<std::string>& fragment_id,
                        const std::optional<std::string>& at, const std::string& what) {
  std::string text = trim(what);
  if (text.empty()) throw ApiError(400, "备忘内容不能为空");
  if (char_count(text) > 500) throw ApiError(400, "备忘最多 500 个字");
  // Only the shape is tested: 10 to 40 bytes with '-' at indexes 4 and 7, so a bare day like
  // 2024-05-01 and a longer timestamp both pass, while 2024/05/01 is refused.
  if (at && (at->size() < 10 || at->size() > 40 || (*at)[4] != '-' || (*at)[7] != '-'))
    throw ApiError(400, "日期的写法不对");
  store::Tx tx(db_);
  if (fragment_id) {
    auto f = db_.prepare("SELECT 1 FROM fragments WHERE id = ? AND user_id = ?");
    f.binds(*fragment_id, user_id);
    if (!f.step()) throw ApiError(404, "找不到这条碎片");
  }
  std::string id = new_id("m-");
  db_.prepare("INSERT INTO memos(id, user_id, fragment_id, at, what, created_at) VALUES (?, ?, ?, ?, ?, ?)")
      .binds(id, user_id, fragment_id, at, text, iso_from_millis(clock_.now()))
      .run();
  tx.commit();
  Json m = {{"id", id}, {"what", text}};
  m["fragmentId"] = fragment_id ? Json(*fragment_id) : Json();
  m["at"] = at ? Json(*at) : Json();
  return m;
}

void Memos::remove(const std::string& user_id, const std::string& memo_id) {
  store::Tx tx(db_);
  auto d = db_.prepare("DELETE FROM memos WHERE id = ? AND user_id = ?");
  d.binds(memo_id, user_id).run();
  if (d.changes() == 0) throw ApiError(404, "找不到这条备忘");
  tx.commit();
}

bool Memos::claim_announcement(const std::string& user_id, const std::string& memo_id, const std::string& due,
                               const std::string& device) {
  if (due.size() > 64) throw ApiError(400, "due 最多 64 个字符");
  if (device.size() > 64) throw ApiError(400, "device 最多 64 个字符");
  store::Tx tx(db_);
  auto m = db_.prepare("SELECT 1 FROM memos WHERE id = ? AND user_id = ?");
  m.binds(memo_id, user_id);
  if (!m.step()) throw ApiError(404, "找不到这条备忘");
  // The key decides between racing devices: the engine lets exactly one insert through.
  db_.prepare("INSERT INTO memo_announcements(memo_id, due, device, claimed_at) VALUES (?, ?, ?, ?) "
              "ON CONFLICT(memo_id, due) DO NOTHING")
      .binds(memo_id, due, device, iso_from_millis(clock_.now()))
      .run();
  auto winner = db_.prepare("SELECT device FROM memo_announcements WHERE memo_id = ? AND due = ?");
  winner.binds(memo_id, due);
  // The insert may have been ignored, so the stored row tells who won. A device that repeats its
  // winning call finds its own name there and gets true again.
  bool first = winner.step() && winner.text(0) == device;
  tx.commit();
  return first;
}

}  // namespace mirelle
