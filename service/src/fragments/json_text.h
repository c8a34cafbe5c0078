// Fragment rows written straight into JSON text, with no JSON tree in between: the list of a
// whole account is the service's largest answer.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "store/db.h"

namespace mirelle {

// `s` as a JSON string literal, escaped as the JSON library's own output is (UTF-8 kept as is;
// a malformed sequence becomes U+FFFD).
void append_json_string(std::string& out, std::string_view s);

// One row of `kFragmentColumns` as the fragment object the API answers with.
void append_fragment_json(std::string& out, const store::Stmt& row, const std::vector<std::string>& entity_refs);

}  // namespace mirelle
