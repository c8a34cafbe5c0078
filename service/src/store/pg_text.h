// PostgreSQL's text type cannot hold U+0000, which SQLite keeps and a note may carry (a pasted
// line). Text bound for PostgreSQL is written with U+0000 as the noncharacter U+FFFF followed by
// "0", and U+FFFF itself doubled; text read back is turned round again. The mapping is one to one
// and keeps equal texts equal, so comparisons, keys and LIKE patterns bound the same way still
// match; nothing else in the store needs to know.
#pragma once
#include <string>

namespace mirelle::store {

std::string pg_text_out(const std::string& text);  // for a parameter
std::string pg_text_in(std::string text);          // from a result

}  // namespace mirelle::store
