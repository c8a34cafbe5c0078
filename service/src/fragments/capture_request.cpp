/*
 * Turns a client's raw request into a submission, or refuses it at the first rule it breaks,
 * checking content before lengths.
 */
#include "fragments/capture_request.h"

#include "api/errors.h"
#include "util/text.h"

namespace mirelle {

const std::optional<std::string>& within_length(const char* field, const std::optional<std::string>& value, size_t max_chars) {
  if (value && char_count(*value) > max_chars) throw ApiError(400, std::string("字段 ") + field + " 太长了");
  return value;
}

Submission accepted_capture(const CaptureRequest& r) {
  Submission sub;
  sub.content = trim(r.content.value_or(""));
  if (sub.content.empty()) throw ApiError(400, "内容不能为空");
  sub.channel = within_length("channel", r.channel, 32).value_or("hotkey");
  // A channel sent as "" gets past value_or, so it needs its own fallback.
  if (sub.channel.empty()) sub.channel = "hotkey";
  sub.client_id = within_length("clientId", r.client_id, 128);
  // An empty id becomes none; as a value it could collide with another empty one.
  if (sub.client_id && sub.client_id->empty()) sub.client_id.reset();
  sub.captured_at = r.captured_at;
  sub.source_app = within_length("sourceApp", r.source_app, 200);
  return sub;
}

}  // namespace mirelle
