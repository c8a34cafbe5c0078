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

}  // namespace mirelle::store
