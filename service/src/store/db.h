// One SQLite connection, shared by the request threads and the worker under one mutex.
// Every statement that carries outside values is prepared and bound; `exec_fixed` runs only
// fixed text (migrations, pragmas, transaction control).
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace mirelle::store {

struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt(Stmt&& o) noexcept : db_(o.db_), s_(o.s_), next_(o.next_) { o.s_ = nullptr; }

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
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
  int next_ = 1;
};

class Db {
 public:
  explicit Db(const std::string& path);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }
  Stmt prepare(const char* sql) { return Stmt(db_, sql); }
  void exec_fixed(const char* sql);
  std::string integrity_check();
  sqlite3* raw() { return db_; }

 private:
  void configure();
  void migrate();
  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when left without commit(). Holds the Db lock.
class Tx {
 public:
  explicit Tx(Db& db);
  ~Tx();
  void commit();

 private:
  Db& db_;
  std::unique_lock<std::recursive_mutex> lock_;
  bool done_ = false;
};

}  // namespace mirelle::store
