#include "store/db.h"

#include "store/migrations.h"

namespace mirelle::store {

Stmt::Stmt(sqlite3* db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK)
    throw DbError(std::string("prepare: ") + sqlite3_errmsg(db) + " in " + sql);
}

Stmt::~Stmt() { sqlite3_finalize(s_); }

Stmt& Stmt::bind(const std::string& v) {
  sqlite3_bind_text(s_, next_++, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}
Stmt& Stmt::bind(int64_t v) {
  sqlite3_bind_int64(s_, next_++, v);
  return *this;
}
Stmt& Stmt::bind(std::nullptr_t) {
  sqlite3_bind_null(s_, next_++);
  return *this;
}

bool Stmt::step() {
  int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw DbError(std::string("step: ") + sqlite3_errmsg(db_));
}

void Stmt::run() {
  while (step()) {
  }
}

int Stmt::changes() const { return sqlite3_changes(db_); }

std::string Stmt::text(int col) const {
  auto p = sqlite3_column_text(s_, col);
  return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(s_, col)) : std::string();
}
std::optional<std::string> Stmt::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}
int64_t Stmt::integer(int col) const { return sqlite3_column_int64(s_, col); }
bool Stmt::is_null(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }

Db::Db(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw DbError("open " + path + ": " + msg);
  }
  configure();
  migrate();
}

Db::~Db() { sqlite3_close_v2(db_); }

void Db::exec_fixed(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown";
    sqlite3_free(err);
    throw DbError(msg);
  }
}

void Db::configure() {
  sqlite3_busy_timeout(db_, 5000);
  // Defensive settings: no writable schema tricks, no untrusted functions in the schema.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  exec_fixed("PRAGMA journal_mode=WAL");
  // FULL: a commit the client was told about is on disk before the answer leaves.
  exec_fixed("PRAGMA synchronous=FULL");
  exec_fixed("PRAGMA foreign_keys=ON");
}

void Db::migrate() {
  auto guard = lock();
  exec_fixed("CREATE TABLE IF NOT EXISTS schema_migrations(name TEXT PRIMARY KEY, applied_at TEXT NOT NULL) STRICT");
  for (const auto& m : migrations()) {
    auto q = prepare("SELECT 1 FROM schema_migrations WHERE name = ?");
    q.bind(m.name);
    if (q.step()) continue;
    exec_fixed("BEGIN IMMEDIATE");
    try {
      exec_fixed(m.sql.c_str());
      prepare("INSERT INTO schema_migrations(name, applied_at) VALUES (?, datetime('now'))").binds(m.name).run();
      exec_fixed("COMMIT");
    } catch (...) {
      exec_fixed("ROLLBACK");
      throw;
    }
  }
}

std::string Db::integrity_check() {
  auto guard = lock();
  auto q = prepare("PRAGMA integrity_check");
  return q.step() ? q.text(0) : "";
}

Tx::Tx(Db& db) : db_(db), lock_(db.lock()) { db_.exec_fixed("BEGIN IMMEDIATE"); }

Tx::~Tx() {
  if (!done_) {
    try {
      db_.exec_fixed("ROLLBACK");
    } catch (...) {
    }
  }
}

void Tx::commit() {
  db_.exec_fixed("COMMIT");
  done_ = true;
}

}  // namespace mirelle::store
