#pragma once
// Memo reminders on the desktop. The Main page decides when a memo is due and asks for its
// notification; the shell shows it with 完成 and 稍后 and hands the user's answer back to the
// page, whose core finishes or snoozes the memo as the stream would.
//   zorv:notify-memo   page -> shell, {"id": text, "text": text, "at": text or null}
//   zorv:memo-action   shell -> pages, {"id": text, "action": "done" | "later" | "open"}
// A click on the notification ("open") also brings the Main window forward.
// The weekly gift's one notification works the same way, without buttons:
//   zorv:notify-gift   page -> shell, {"id": digest id, "title": text, "text": text}
//   zorv:gift-action   shell -> pages, {"id": digest id, "action": "open"}
// In clipboard mode "confirm" the page offers a copied text (already through its sensitive
// filter) before taking it; only 收下 makes it a capture. A newer offer replaces the one shown.
//   zorv:offer-clipboard   page -> shell, {"id": text, "text": text}
//   zorv:clipboard-answer  shell -> pages, {"id": text, "action": "take" | "drop"}

#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "platform/platform.h"

namespace mirelle::notify {

inline constexpr std::string_view kNotifyMemoEvent = "zorv:notify-memo";
inline constexpr std::string_view kMemoActionEvent = "zorv:memo-action";
inline constexpr std::string_view kNotifyGiftEvent = "zorv:notify-gift";
inline constexpr std::string_view kGiftActionEvent = "zorv:gift-action";
inline constexpr std::string_view kOfferClipboardEvent = "zorv:offer-clipboard";
inline constexpr std::string_view kClipboardAnswerEvent = "zorv:clipboard-answer";

struct MemoNotice {
  std::string id;
  std::string text;
  std::string at;  // empty when the memo has no day
};

// None for a payload that is not a record with a non-empty id and a text.
std::optional<MemoNotice> parse_memo_notice(std::string_view payload_json);

// The notification: the memo's text as its title, its time under it, the two buttons.
Notice notice_for(const MemoNotice& memo);

// The memo a notification of ours is about; none for any other id.
std::optional<std::string> memo_id_of(std::string_view notice_id);

// The weekly gift's notification; none for a payload without an id and a title.
std::optional<Notice> gift_notice(std::string_view payload_json);

// The clipboard offer's notification, 收下 and 不要; none for a payload without an id and a text.
std::optional<Notice> clipboard_offer_notice(std::string_view payload_json);

std::string action_payload(std::string_view memo_id, std::string_view action);

// Listens to zorv:notify-memo and answers the notifications' actions.
void register_listeners(App& app);

}  // namespace mirelle::notify
