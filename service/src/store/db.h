// The store: one interface over two engines.
//   SQLite (a file path): one connection shared by the request threads and the worker under one
//   mutex, the embedded default.
//   PostgreSQL (a postgresql:// address): a small pool of connections; a Guard or a Tx pins one
//   connection to the calling thread, and the database's own transactions and locks keep several
//   service processes consistent.
// Every statement that carries outside values is bound; `exec_fixed` runs only fixed text
// (migrations, pragmas, transaction control). Statements are written once, in SQLite's dialect;
// the store rewrites what PostgreSQL spells differently (see sql_dialect.h).
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/location.h"

struct pg_result;
struct pg_conn;

namespace mirelle::store {

// What kind of failure a store error is, so the service can answer it honestly: the disk is full
// (nothing was written; try later), or the database cannot be reached right now.
enum class Failure { other, disk_full, unavailable };

struct DbError : std::runtime_error {
  Failure failure;
  explicit DbError(const std::string& message, Failure f = Failure::other) : std::runtime_error(message), failure(f) {}
};

enum class Engine { sqlite, postgres };

class PgPool;
struct RenamedMigration;
class Db;
class Snapshot;

class Stmt {
 public:
  Stmt(Db& db, const char* sql);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt(Stmt&& o) noexcept;

  Stmt& bind(const std::string& v);
  Stmt& bind(const char* v) { return bind(std::string(v)); }
  Stmt& bind(int64_t v);
  Stmt& bind(int v) { return bind(static_cast<int64_t>(v)); }
  Stmt& bind(bool v) { return bind(static_cast<int64_t>(v ? 1 : 0)); }
  Stmt& bind(std::nullptr_t);
  Stmt& bind(const std::optional<std::string>& v) { return v ? bind(*v) : bind(nullptr); }
  template <class... A>
  Stmt& binds(A&&... a) {
    (bind(std::forward<A>(a)), ...);
    return *this;
  }

  bool step();  // true while a row is available
  void run();   // steps to completion
  int changes() const;

  std::string text(int col) const;
  std::optional<std::string> opt_text(int col) const;
  int64_t integer(int col) const;
  bool is_null(int col) const;

 private:
  // SQLite
  sqlite3* db_ = nullptr;
  sqlite3_stmt* s_ = nullptr;
  int next_ = 1;
  // PostgreSQL: parameters are collected, the statement runs at the first step() and its rows
  // are read from the result, so the connection is free again for the next statement.
  Db* pg_db_ = nullptr;
  std::string pg_sql_;
  std::vector<std::optional<std::string>> pg_params_;
  std::vector<unsigned> pg_types_;
  pg_result* res_ = nullptr;
  int row_ = -1;
  void pg_execute();
};

// Keeps the store to this thread for its lifetime: SQLite's mutex, or one pooled PostgreSQL
// connection that every statement of this thread uses meanwhile.
class Guard {
 public:
  Guard(Guard&& o) noexcept;
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  ~Guard();

 private:
  friend class Db;
  explicit Guard(Db& db);
  Db* db_;
  std::unique_lock<std::recursive_mutex> lock_;
  bool pinned_ = false;
};

class Db {
 public:
  // A SQLite file path, or a postgresql:// address (libpq's connection URI).
  explicit Db(const std::string& location, int pool_size = 8);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  Engine engine() const { return engine_; }
  Guard lock() { return Guard(*this); }
  Snapshot snapshot();
  Stmt prepare(const char* sql) { return Stmt(*this, sql); }
  Stmt prepare(const std::string& sql) { return Stmt(*this, sql.c_str()); }
  void exec_fixed(const char* sql);
  std::string integrity_check();
  // Whether the database answers a trivial query now (for health checks).
  bool reachable();

 private:
  friend class Stmt;
  friend class Guard;
  friend class Snapshot;
  friend class Tx;
  sqlite3* open_reader();
  void release_reader(sqlite3* c);
  void configure();
  void migrate_sqlite();
  void migrate_postgres();
  void adopt_renamed(const std::vector<RenamedMigration>& renames);
  // The connection this thread's statements use: the pinned one, or one taken for one call.
  template <class F>
  auto with_connection(F&& f);

  Engine engine_;
  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
  std::unique_ptr<PgPool> pool_;
  std::string location_;
  std::mutex readers_mutex_;
  std::vector<sqlite3*> idle_readers_;
  int open_readers_ = 0;
};

// Reads that see one committed state of the store throughout, for answers made from many
// statements. SQLite: a read transaction on a reader connection of this thread's own (WAL lets it
// run beside the writer and other readers; nothing in it may write), or the shared connection
// under its lock when every reader is taken. PostgreSQL: a Guard.
class Snapshot {
 public:
  Snapshot(Snapshot&& o) noexcept;
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;
  ~Snapshot();

 private:
  friend class Db;
  explicit Snapshot(Db& db);
  Db* db_;
  sqlite3* reader_ = nullptr;  // this snapshot opened the read transaction on it
  std::optional<Guard> guard_;
};

// A transaction, rolled back when left without commit(). SQLite: BEGIN IMMEDIATE under the Db
// lock. PostgreSQL: BEGIN ... COMMIT on this thread's pinned connection.
class Tx {
 public:
  explicit Tx(Db& db);
  ~Tx();
  void commit();
  // Makes transactions that name the same key take turns (a transaction-scoped lock in
  // PostgreSQL, held to commit or rollback). SQLite's writers take turns anyway.
  void serialize_on(const std::string& key);

 private:
  Db& db_;
  Guard guard_;
  bool done_ = false;
};

}  // namespace mirelle::store
