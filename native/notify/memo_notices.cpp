#include "notify/memo_notices.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "capture/capture_window.h"

namespace mirelle::notify {

namespace {

constexpr std::string_view kNoticePrefix = "memo:";
constexpr std::string_view kGiftPrefix = "gift:";
constexpr std::string_view kClipboardPrefix = "clipboard:";
// Notification servers cut long titles anyway; a memo is a line, this keeps a pasted page short.
constexpr std::size_t kTitleBytesAtMost = 300;

// Cuts at a character boundary of UTF-8 text.
std::string clip(std::string text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  auto end = static_cast<std::int32_t>(std::min<std::size_t>(bytes, INT32_MAX));
  U8_SET_CP_START(reinterpret_cast<const std::uint8_t*>(text.data()), 0, end);
  text.resize(static_cast<std::size_t>(end));
  return text + "…";
}

// The payload's object when its "id" is non-empty text and `field` is text (non-empty when
// `field_may_be_empty` is false); none otherwise.
std::optional<nlohmann::json> with_id_and(std::string_view payload_json, const char* field, bool field_may_be_empty) {
  auto payload = nlohmann::json::parse(payload_json, nullptr, false);
  if (!payload.is_object()) return std::nullopt;
  auto id = payload.find("id");
  auto value = payload.find(field);
  if (id == payload.end() || !id->is_string() || id->get<std::string>().empty()) return std::nullopt;
  if (value == payload.end() || !value->is_string()) return std::nullopt;
  if (!field_may_be_empty && value->get<std::string>().empty()) return std::nullopt;
  return payload;
}

}  // namespace

std::optional<MemoNotice> parse_memo_notice(std::string_view payload_json) {
  auto payload = with_id_and(payload_json, "text", true);
  if (!payload) return std::nullopt;
  MemoNotice memo{(*payload)["id"].get<std::string>(), (*payload)["text"].get<std::string>(), ""};
  auto at = payload->find("at");
  if (at != payload->end() && at->is_string()) memo.at = at->get<std::string>();
  return memo;
}

Notice notice_for(const MemoNotice& memo) {
  Notice notice;
  notice.id = std::string(kNoticePrefix) + memo.id;
  notice.title = clip(memo.text.empty() ? "记下的事" : memo.text, kTitleBytesAtMost);
  notice.body = memo.at;
  notice.buttons = {{"done", "完成"}, {"later", "稍后"}};
  return notice;
}

std::optional<std::string> memo_id_of(std::string_view notice_id) {
  if (notice_id.substr(0, kNoticePrefix.size()) != kNoticePrefix || notice_id.size() == kNoticePrefix.size()) return std::nullopt;
  return std::string(notice_id.substr(kNoticePrefix.size()));
}

std::optional<Notice> gift_notice(std::string_view payload_json) {
  auto payload = with_id_and(payload_json, "title", false);
  if (!payload) return std::nullopt;
  Notice notice;
  notice.id = std::string(kGiftPrefix) + (*payload)["id"].get<std::string>();
  notice.title = clip((*payload)["title"].get<std::string>(), kTitleBytesAtMost);
  auto text = payload->find("text");
  if (text != payload->end() && text->is_string()) notice.body = text->get<std::string>();
  return notice;
}

std::optional<Notice> clipboard_offer_notice(std::string_view payload_json) {
  auto payload = with_id_and(payload_json, "text", false);
  if (!payload) return std::nullopt;
  Notice notice;
  notice.id = std::string(kClipboardPrefix) + (*payload)["id"].get<std::string>();
  notice.title = "收下剪贴板里的这段话？";
  notice.body = clip((*payload)["text"].get<std::string>(), kTitleBytesAtMost);
  notice.buttons = {{"take", "收下"}, {"drop", "不要"}};
  return notice;
}

std::string action_payload(std::string_view memo_id, std::string_view action) {
  return nlohmann::json{{"id", memo_id}, {"action", action}}.dump();
}

void register_listeners(App& app) {
  app.platform.on_notice_action([&app](std::string_view notice_id, std::string_view action) {
    if (notice_id.substr(0, kClipboardPrefix.size()) == kClipboardPrefix) {
      // A click on the text itself answers nothing: the offer stays until a button or a newer copy.
      if (action != "take" && action != "drop") return;
      const std::string offer(notice_id.substr(kClipboardPrefix.size()));
      app.log("[notify] clipboard offer " + offer + ": " + std::string(action));
      app.platform.withdraw_notice(notice_id);
      app.platform.emit(kClipboardAnswerEvent, action_payload(offer, action));
      return;
    }
    if (notice_id.substr(0, kGiftPrefix.size()) == kGiftPrefix) {
      if (action != "open") return;
      app.log("[notify] weekly gift: open");
      show_main(app);
      app.platform.emit(kGiftActionEvent, action_payload(notice_id.substr(kGiftPrefix.size()), action));
      return;
    }
    auto memo_id = memo_id_of(notice_id);
    if (!memo_id || (action != "done" && action != "later" && action != "open")) return;
    app.log(std::string("[notify] memo ") + *memo_id + ": " + std::string(action));
    if (action == "open") {
      show_main(app);
    } else {
      app.platform.withdraw_notice(notice_id);
    }
    app.platform.emit(kMemoActionEvent, action_payload(*memo_id, action));
  });
  app.platform.listen(std::string(kNotifyMemoEvent), [&app](std::string_view payload) {
    auto memo = parse_memo_notice(payload);
    if (!memo) return;
    // Listeners may run off the main thread; notifications are sent from it.
    app.platform.post([&app, memo = *memo] {
      const bool shown = app.platform.send_notice(notice_for(memo));
      app.log(std::string("[notify] memo ") + memo.id + (shown ? " announced" : " not announced: no notification service"));
    });
  });
  app.platform.listen(std::string(kOfferClipboardEvent), [&app](std::string_view payload) {
    auto notice = clipboard_offer_notice(payload);
    if (!notice) return;
    app.platform.post([&app, notice = *notice] {
      // One offer at a time: the one shown before is withdrawn (its text is not kept here).
      static std::string shown_id;
      if (!shown_id.empty() && shown_id != notice.id) app.platform.withdraw_notice(shown_id);
      const bool shown = app.platform.send_notice(notice);
      shown_id = shown ? notice.id : "";
      app.log(std::string("[notify] clipboard offer ") + notice.id.substr(kClipboardPrefix.size()) +
              (shown ? " shown" : " not shown: no notification service"));
    });
  });
  app.platform.listen(std::string(kNotifyGiftEvent), [&app](std::string_view payload) {
    auto notice = gift_notice(payload);
    if (!notice) return;
    app.platform.post([&app, notice = *notice] {
      const bool shown = app.platform.send_notice(notice);
      app.log(std::string("[notify] weekly gift ") + (shown ? "announced" : "not announced: no notification service"));
    });
  });
}

}  // namespace mirelle::notify
