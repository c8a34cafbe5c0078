// The rewrites that give each engine its own spelling of one statement, and store addresses.
#include <gtest/gtest.h>

#include "store/location.h"
#include "store/sql_dialect.h"

using mirelle::store::has_password;
using mirelle::store::is_postgres_location;
using mirelle::store::postgres_sql;
using mirelle::store::redacted_location;
using mirelle::store::sqlite_sql;

TEST(SqlDialect, PostgresSpelling) {
  struct Case {
    const char* sqlite;
    const char* postgres;
  } cases[] = {
      {"SELECT a FROM t WHERE b = ? AND c = ?", "SELECT a FROM t WHERE b = $1 AND c = $2"},
      // A bare ? after numbered ones takes the next number, as SQLite counts.
      {"VALUES (?1, (SELECT count(*) FROM e WHERE id = ?1), ?, ?)", "VALUES ($1, (SELECT count(*) FROM e WHERE id = $1), $2, $3)"},
      {"VALUES (?, 1, 0, ?) SET n = CASE WHEN x <= ?2 OR y < ?2 - ?3 THEN 1 END", "VALUES ($1, 1, 0, $2) SET n = CASE WHEN x <= $2 OR y < $2 - $3 THEN 1 END"},
      // Quoted text keeps its question marks and words.
      {"SELECT '?', 'min(a, b)' FROM t WHERE a = ?", "SELECT '?', 'min(a, b)' FROM t WHERE a = $1"},
      {"SELECT 'it''s ?' WHERE a = ?", "SELECT 'it''s ?' WHERE a = $1"},
      {"INSERT OR IGNORE INTO a(x, y) VALUES (?, ?)", "INSERT INTO a(x, y) VALUES ($1, $2) ON CONFLICT DO NOTHING"},
      {"INSERT OR IGNORE INTO fe(f, e) SELECT ?, id FROM e WHERE n = ?", "INSERT INTO fe(f, e) SELECT $1, id FROM e WHERE n = $2 ON CONFLICT DO NOTHING"},
      // Two-argument min/max are scalar; one argument is the aggregate and stays.
      {"SET m = min(m, ?) WHERE x = ?", "SET m = LEAST(m, $1) WHERE x = $2"},
      {"SET p = max(p, (SELECT count(*) FROM f WHERE a = ?1 AND b = ?2))", "SET p = GREATEST(p, (SELECT count(*) FROM f WHERE a = $1 AND b = $2))"},
      {"SELECT count(*), min(created_ms), max(at) FROM c", "SELECT count(*), min(created_ms), max(at) FROM c"},
      {"SELECT admin(a, b), minute FROM t", "SELECT admin(a, b), minute FROM t"},
      {"SELECT 1 FOR UPDATE SKIP LOCKED", "SELECT 1 FOR UPDATE SKIP LOCKED"},
  };
  for (const auto& c : cases) EXPECT_EQ(postgres_sql(c.sqlite), c.postgres) << c.sqlite;
}

TEST(SqlDialect, SqliteDropsRowLocks) {
  struct Case {
    const char* written;
    const char* sqlite;
  } cases[] = {
      {"SELECT a FROM t WHERE id = ? FOR UPDATE", "SELECT a FROM t WHERE id = ?"},
      {"UPDATE t SET c = ? WHERE id IN (SELECT id FROM t LIMIT ? FOR UPDATE SKIP LOCKED) RETURNING id",
       "UPDATE t SET c = ? WHERE id IN (SELECT id FROM t LIMIT ? ) RETURNING id"},
      {"SELECT 'FOR UPDATE' FROM t", "SELECT 'FOR UPDATE' FROM t"},
  };
  for (const auto& c : cases) EXPECT_EQ(sqlite_sql(c.written), c.sqlite) << c.written;
}

TEST(StoreLocation, EngineAndPasswords) {
  struct Case {
    const char* location;
    bool postgres, password;
    const char* shown;
  } cases[] = {
      {"/home/me/.local/share/com.mirelle.app/service/mirelle.db", false, false, "/home/me/.local/share/com.mirelle.app/service/mirelle.db"},
      {"postgresql://mirelle@db.internal:5432/mirelle", true, false, "postgresql://mirelle@db.internal:5432/mirelle"},
      {"postgres://mirelle:s3cret@10.0.0.5/mirelle", true, true, "postgres://mirelle:***@10.0.0.5/mirelle"},
      {"postgresql://db.internal/mirelle?user=m&password=s3cret&sslmode=require", true, true,
       "postgresql://db.internal/mirelle?user=m&password=***&sslmode=require"},
      {"postgresql:///mirelle?host=/run/postgresql", true, false, "postgresql:///mirelle?host=/run/postgresql"},
      {"postgresql://[::1]:5433/mirelle", true, false, "postgresql://[::1]:5433/mirelle"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_postgres_location(c.location), c.postgres) << c.location;
    EXPECT_EQ(has_password(c.location), c.password) << c.location;
    EXPECT_EQ(redacted_location(c.location), c.shown) << c.location;
  }
}
