// What a client asks of the fragments, as it sent it, and the rules that make it acceptable:
// content that is not blank, the channel named or "hotkey", every field within its length.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "fragments/fragments.h"

namespace mirelle {

struct CaptureRequest {
  std::optional<std::string> content{}, channel{}, client_id{}, captured_at{}, source_app{};
};

// The submission the rules accept; throws ApiError 400 with the client's words.
Submission accepted_capture(const CaptureRequest& r);

// `value` unless it is longer than `max_chars` characters (ApiError 400 naming `field`).
const std::optional<std::string>& within_length(const char* field, const std::optional<std::string>& value, size_t max_chars);

}  // namespace mirelle
