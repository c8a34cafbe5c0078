// memos' SQLite database (memos_prod.db), read through its public schema: the `memo` table's
// content, created_ts (seconds) and row_status, and tags from the payload
// ($.property.tags), the older `tags` column, or the "#tags" in the text.
// The file is only ever read: it is opened from a private copy in memory, read-only, with the
// schema distrusted (no views, triggers or functions of its own run) and a bound on the work.
#pragma once
#include <string>

#include "import/source.h"

namespace mirelle::import {

bool looks_like_sqlite(const std::string& bytes);
Source memos_database(const std::string& bytes);  // throws Refusal

}  // namespace mirelle::import
