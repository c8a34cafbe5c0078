#pragma once
#include <string>
#include <vector>

namespace mirelle::store {

struct Migration {
  std::string name;  // file name in sql/, e.g. 001_schema.sql; applied in this order
  std::string sql;
};
const std::vector<Migration>& migrations();           // SQLite, from sql/
const std::vector<Migration>& postgres_migrations();  // PostgreSQL, from sql/pg/

// A migration file that was renamed after databases had recorded it. Its text is unchanged, so a
// database that applied it under the old name has it: the record is moved to the new name before
// the missing migrations are looked for, and the file is never applied twice.
struct RenamedMigration {
  const char* was;
  const char* now;
};
const std::vector<RenamedMigration>& renamed_migrations();           // SQLite
const std::vector<RenamedMigration>& postgres_renamed_migrations();  // PostgreSQL

}  // namespace mirelle::store
