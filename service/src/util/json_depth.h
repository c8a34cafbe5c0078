// How deep a JSON text nests, measured before any parser builds it, so a hostile text cannot
// exhaust the stack.
#pragma once
#include <string_view>

namespace mirelle {

int json_depth(std::string_view text);  // deepest nesting of [ and { outside strings

}  // namespace mirelle
