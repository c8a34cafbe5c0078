// Statements are written once, in SQLite's dialect. These pure rewrites give each engine its own
// spelling, so the engine differences stay inside the store.
#pragma once
#include <string>
#include <string_view>

namespace mirelle::store {

// For PostgreSQL: `?` and `?N` become `$N` (a bare `?` takes the number after the highest one
// seen so far, as SQLite numbers it); `INSERT OR IGNORE` becomes `ON CONFLICT DO NOTHING`; the
// two-argument scalar min()/max() become LEAST()/GREATEST(). Quoted text is left alone.
std::string postgres_sql(std::string_view sql);

// For SQLite: row-lock clauses (`FOR UPDATE`, `FOR UPDATE SKIP LOCKED`) are dropped; SQLite's
// writers take turns on the whole file anyway.
std::string sqlite_sql(std::string_view sql);

}  // namespace mirelle::store
