// Where the store lives: a SQLite file path or a PostgreSQL address (libpq's connection URI,
// postgresql://user@host:port/dbname?options).
#pragma once
#include <string>

namespace mirelle::store {

// True for a postgresql:// or postgres:// address; anything else names a SQLite file.
bool is_postgres_location(const std::string& location);
// Whether an address carries a password (user:password@ or a password= option).
bool has_password(const std::string& location);
// The address with any password replaced by ***, fit to print.
std::string redacted_location(const std::string& location);

}  // namespace mirelle::store
