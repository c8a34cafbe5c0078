/*
 * Runs the same prepared-statement interface on SQLite or PostgreSQL, chosen once from the
 * location. On SQLite, statements share one connection whose turns are taken through Guard, while
 * Snapshot gives a thread its own read-only connection. On PostgreSQL, each statement borrows a
 * pooled connection unless a Guard or Tx has pinned one to the thread. These pins live in
 * thread-local variables that Stmt consults, so Guard, Snapshot and Tx objects must end on the
 * thread that created them. The constructor brings the schema up to date before a Db can be used.
 */
#include "store/db.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>

#include "store/migrations.h"
#include "store/pg_pool.h"
#include "store/pg_text.h"
#include "store/sql_dialect.h"

namespace mirelle::store {

namespace {

// The PostgreSQL connection pinned to this thread by a Guard or Tx, and for which store.
struct Pin {
  // depth counts the nested Guards that share conn; the one that brings it to zero returns the
  // connection to the pool.
  Db* db = nullptr;
  pg_conn* conn = nullptr;
  int depth = 0;
};
thread_local Pin pin;

// The SQLite reader connection a Snapshot gave this thread, and for which store.
struct ReaderPin {
  Db* db = nullptr;
  sqlite3* conn = nullptr;
  int depth = 0;
};
thread_local ReaderPin reader_pin;
// How deep this thread holds the shared SQLite connection's lock: a Snapshot taken meanwhile reads
// there, inside what the thread is already doing.
thread_local int writer_depth = 0;
constexpr int kMaxReaders = 4;

constexpr unsigned kInt8Oid = 20;
constexpr unsigned kTextOid = 25;

std::string pg_failure(const char* what, const PGresult* r, pg_conn* c) {
  // Without a result, only the connection can say what went wrong. libpq ends its messages with a
  // newline, which is trimmed below.
  std::string msg = r ? PQresultErrorMessage(r) : PQerrorMessage(c);
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  return std::string(what) + ": " + msg + (state ? std::string(" [") + state + "]" : "");
}

Failure pg_failure_kind(const PGresult* r, pg_conn* c) {
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  std::string code = state ? state : "";
  if (code == "53100") return Failure::disk_full;
  // Connection exceptions, the server shutting down or starting, a statement cut off by its timeout.
  if (code.rfind("08", 0) == 0 || code == "57P01" || code == "57P02" || code == "57P03" || code == "57014" || code == "53300")
    return Failure::unavailable;
  // A connection that broke may leave no SQLSTATE at all, so its status is checked as well.
  if (!c || PQstatus(c) != CONNECTION_OK) return Failure::unavailable;
  return Failure::other;
}

Failure sqlite_failure_kind(int rc) {
  // Extended codes keep the primary code in the low byte: SQLITE_IOERR_READ is 266, and 266 & 0xff
  // is 10, SQLITE_IOERR.
  switch (rc & 0xff) {
    case SQLITE_FULL: return Failure::disk_full;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PROTOCOL: return Failure::unavailable;
    default: return Failure::other;
  }
}

bool pg_ok(const PGresult* r) {
  // libpq reports a null result as a fatal error, so null counts as failure here.
  auto s = PQresultStatus(r);
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

}  // namespace

template <class F>
auto Db::with_connection(F&& f) {
  // Statements under a Guard or Tx must meet on the pinned connection, since a transaction belongs
  // to one connection. Otherwise one is borrowed for this call, and Back returns it even when f
  // throws.
  if (pin.db == this) return f(pin.conn);
  pg_conn* c = pool_->acquire();
  struct Back {
    PgPool& pool;
    pg_conn* c;
    ~Back() { pool.release(c); }
  } back{*pool_, c};
  return f(c);
}

// ---- Stmt

Stmt::Stmt(Db& db, const char* sql) {
  // Nothing is sent yet: the parameter types are known only after binding, so errors in the SQL
  // appear at the first step or run. SQLite reports them here.
  if (db.engine() == Engine::postgres) {
    pg_db_ = &db;
    pg_sql_ = postgres_sql(sql);
    return;
  }
  // Under a Snapshot the statement belongs to that reader for good. It must not outlive the
  // Snapshot, after which another thread may be given the same connection.
  db_ = reader_pin.db == &db ? reader_pin.conn : db.db_;
  // Declared outside the if because sql may point into it until the prepare call is done.
  std::string rewritten;
  if (std::strstr(sql, "FOR UPDATE")) {
    rewritten = sqlite_sql(sql);
    sql = rewritten.c_str();
  }
  if (int rc = sqlite3_prepare_v2(db_, sql, -1, &s_, nullptr); rc != SQLITE_OK)
    throw DbError(std::string("prepare: ") + sqlite3_errmsg(db_) + " in " + sql, sqlite_failure_kind(rc));
}

Stmt::Stmt(Stmt&& o) noexcept
    : db_(o.db_),
      s_(o.s_),
      next_(o.next_),
      pg_db_(o.pg_db_),
      pg_sql_(std::move(o.pg_sql_)),
      pg_params_(std::move(o.pg_params_)),
      pg_types_(std::move(o.pg_types_)),
      res_(o.res_),
      row_(o.row_) {
  // The handles now belong to the new object; leaving them here would free them twice.
  o.s_ = nullptr;
  o.res_ = nullptr;
}

Stmt::~Stmt() {
  if (s_) sqlite3_finalize(s_);
  if (res_) PQclear(res_);
}

Stmt& Stmt::bind(const std::string& v) {
  if (pg_db_) {
    pg_params_.emplace_back(pg_text_out(v));
    pg_types_.push_back(kTextOid);
    return *this;
  }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may go away before the
  // statement runs.
  sqlite3_bind_text(s_, next_++, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}
Stmt& Stmt::bind(int64_t v) {
  if (pg_db_) {
    pg_params_.emplace_back(std::to_string(v));
    pg_types_.push_back(kInt8Oid);
    return *this;
  }
  sqlite3_bind_int64(s_, next_++, v);
  return *this;
}
Stmt& Stmt::bind(std::nullptr_t) {
  if (pg_db_) {
    pg_params_.emplace_back(std::nullopt);
    pg_types_.push_back(0);  // the server infers the type from where the value goes
    return *this;
  }
  sqlite3_bind_null(s_, next_++);
  return *this;
}

void Stmt::pg_execute() {
  // Text goes in binary form with its length, so nothing is ever cut at a zero byte: the server
  // checks the bytes and refuses what is not text rather than storing part of it.
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  values.reserve(pg_params_.size());
  for (size_t i = 0; i < pg_params_.size(); ++i) {
    const auto& p = pg_params_[i];
    // These pointers lead into pg_params_, which must stay unchanged until the statement has been
    // sent. A null pointer stands for SQL NULL.
    values.push_back(p ? p->data() : nullptr);
    lengths.push_back(p ? static_cast<int>(p->size()) : 0);
    formats.push_back(pg_types_[i] == kTextOid ? 1 : 0);
  }
  // The types are part of the key because a prepared statement is fixed to them: the same SQL
  // bound once with an integer (20) and once with null (0) needs two statements.
  std::string key = pg_sql_;
  key += '\0';
  for (unsigned t : pg_types_) key += std::to_string(t) + ",";
  const int n = static_cast<int>(values.size());
  // The result holds all its rows in client memory, so they can be read after the connection has
  // gone back to the pool.
  res_ = pg_db_->with_connection([&](pg_conn* c) {
    auto [name, fresh] = pg_db_->pool_->statement_name(c, key);
    // Prepared statements exist only within one server session, so each pooled connection has to
    // prepare a statement for itself.
    if (fresh) {
      PGresult* p = PQprepare(c, name.c_str(), pg_sql_.c_str(), n, pg_types_.data());
      if (!pg_ok(p)) {
        // Message and kind are taken from the result, so both must be read before PQclear.
        std::string msg = pg_failure("prepare", p, c) + " in " + pg_sql_;
        Failure kind = pg_failure_kind(p, c);
        PQclear(p);
        // Without this, the next use would execute a name the server does not know.
        pg_db_->pool_->forget(c, key);
        throw DbError(msg, kind);
      }
      PQclear(p);
    }
    PGresult* r = PQexecPrepared(c, name.c_str(), n, values.data(), lengths.data(), formats.data(), 0);
    if (!pg_ok(r)) {
      std::string msg = pg_failure("statement", r, c) + " in " + pg_sql_;
      Failure kind = pg_failure_kind(r, c);
      PQclear(r);
      throw DbError(msg, kind);
    }
    return r;
  });
  // Before the first row, because step advances before it compares. With two rows, step sees 0, 1
  // and then 2, which ends the loop.
  row_ = -1;
}

bool Stmt::step() {
  if (pg_db_) {
    if (!res_) pg_execute();
    return ++row_ < PQntuples(res_);
  }
  int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw DbError(std::string("step: ") + sqlite3_errmsg(db_), sqlite_failure_kind(rc));
}

void Stmt::run() {
  if (pg_db_) {
    if (!res_) pg_execute();
    // Past the last row, so a later step returns false instead of reading rows.
    row_ = PQntuples(res_);
    return;
  }
  while (step()) {
  }
}

int Stmt::changes() const {
  // PQcmdTuples is an empty string for commands that affect no rows, which atoi turns into 0.
  if (pg_db_) return res_ ? std::atoi(PQcmdTuples(res_)) : 0;
  // SQLite counts for the connection, not the statement: read this before another write runs on
  // it.
  return sqlite3_changes(db_);
}

std::string Stmt::text(int col) const {
  if (pg_db_) return pg_text_in(std::string(PQgetvalue(res_, row_, col), PQgetlength(res_, row_, col)));
  // The text must be fetched before its length, as the conversion to text can change the byte
  // count. NULL becomes an empty string here; opt_text keeps the two apart.
  auto p = sqlite3_column_text(s_, col);
  return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(s_, col)) : std::string();
}
std::optional<std::string> Stmt::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}
int64_t Stmt::integer(int col) const {
  if (pg_db_) {
    const char* v = PQgetvalue(res_, row_, col);
    if (v[0] == 't' && v[1] == 0) return 1;  // a boolean result, as SQLite would give it
    if (v[0] == 'f' && v[1] == 0) return 0;
    return std::strtoll(v, nullptr, 10);
  }
  return sqlite3_column_int64(s_, col);
}
bool Stmt::is_null(int col) const {
  if (pg_db_) return PQgetisnull(res_, row_, col) != 0;
  return sqlite3_column_type(s_, col) == SQLITE_NULL;
}

// ---- Guard

Guard::Guard(Db& db) : db_(&db) {
  if (db.engine_ == Engine::sqlite) {
    // Under a Snapshot this thread's statements go to its own reader and never touch the shared
    // connection.
    if (reader_pin.db != &db) {  // a reader needs no turn
      lock_ = std::unique_lock(db.mutex_);
      ++writer_depth;
    }
    return;
  }
  if (pin.db == &db) {
    ++pin.depth;
    pinned_ = true;
  } else if (!pin.db) {
    // The first Guard on this thread takes a connection from the pool; nested ones for the same Db
    // only raise the depth.
    pin = {&db, db.pool_->acquire(), 1};
    pinned_ = true;
  }
}

// Clearing the flag makes sure that only one of the two objects lowers the depth.
Guard::Guard(Guard&& o) noexcept : db_(o.db_), lock_(std::move(o.lock_)), pinned_(o.pinned_) { o.pinned_ = false; }

Guard::~Guard() {
  // Runs while the lock is still held; the lock_ member lets go only after this body.
  if (lock_.owns_lock()) --writer_depth;
  if (!pinned_ || pin.db != db_) return;
  if (--pin.depth == 0) {
    db_->pool_->release(pin.conn);
    pin = {};
  }
}

// ---- Snapshot

Snapshot::Snapshot(Db& db) : db_(&db) {
  if (db.engine_ == Engine::postgres || reader_pin.db == &db || writer_depth > 0) {
    // A nested Snapshot joins the reader the thread already has and sees the same data. In the
    // other cases a Guard is enough.
    if (reader_pin.db == &db) ++reader_pin.depth;
    else guard_.emplace(db.lock());
    return;
  }
  sqlite3* c = db.open_reader();
  if (!c) {
    guard_.emplace(db.lock());  // every reader is taken: the shared connection, in turn
    return;
  }
  char* err = nullptr;
  // A plain BEGIN is deferred: the view of the data is fixed by the first read, and later reads up
  // to COMMIT see that same state.
  if (sqlite3_exec(c, "BEGIN", nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown";
    sqlite3_free(err);
    db.release_reader(c);
    throw DbError("begin read: " + msg, Failure::unavailable);
  }
  reader_ = c;
  // Set only once BEGIN has worked, so a failure leaves the thread without a pin.
  reader_pin = {&db, c, 1};
}

Snapshot::Snapshot(Snapshot&& o) noexcept : db_(o.db_), reader_(o.reader_), guard_(std::move(o.guard_)) {
  o.reader_ = nullptr;
  o.guard_.reset();
  // A null db_ tells the destructor of the moved-from object to do nothing.
  o.db_ = nullptr;
}

Snapshot::~Snapshot() {
  if (!db_ || guard_) return;
  // Only the outermost Snapshot has reader_ set and can close the transaction, so nested ones have
  // to end first.
  if (reader_pin.db == db_ && --reader_pin.depth > 0) return;
  if (!reader_) return;
  // An idle reader must not keep its transaction open: it would go on seeing old data and hold
  // back the reset of the write-ahead log.
  sqlite3_exec(reader_, "COMMIT", nullptr, nullptr, nullptr);
  reader_pin = {};
  db_->release_reader(reader_);
}

Snapshot Db::snapshot() { return Snapshot(*this); }

sqlite3* Db::open_reader() {
  {
    std::lock_guard lock(readers_mutex_);
    if (!idle_readers_.empty()) {
      sqlite3* c = idle_readers_.back();
      idle_readers_.pop_back();
      return c;
    }
    // A second connection to :memory: would open a separate, empty database.
    if (open_readers_ >= kMaxReaders || location_.empty() || location_ == ":memory:") return nullptr;
    // The slot is counted under the lock and the file opened outside it, so other threads do not
    // wait for the open and the limit still holds. A failed open gives the slot back.
    ++open_readers_;
  }
  sqlite3* c = nullptr;
  if (sqlite3_open_v2(location_.c_str(), &c, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and it still has to be closed;
    // null is accepted.
    sqlite3_close(c);
    std::lock_guard lock(readers_mutex_);
    --open_readers_;
    return nullptr;
  }
  sqlite3_busy_timeout(c, 5000);
  sqlite3_db_config(c, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(c, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(c, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_exec(c, "PRAGMA query_only=ON", nullptr, nullptr, nullptr);
  // A negative size is in KiB: 8 MiB for each reader, so at most 32 MiB for four.
  sqlite3_exec(c, "PRAGMA cache_size=-8192", nullptr, nullptr, nullptr);
  return c;
}

// Readers stay open for reuse until the Db is destroyed. The caller must have ended its
// transaction first.
void Db::release_reader(sqlite3* c) {
  std::lock_guard lock(readers_mutex_);
  idle_readers_.push_back(c);
}

// ---- Db

Db::Db(const std::string& location, int pool_size)
    : engine_(is_postgres_location(location) ? Engine::postgres : Engine::sqlite), location_(location) {
  if (engine_ == Engine::postgres) {
    pool_ = std::make_unique<PgPool>(location, pool_size);
    migrate_postgres();
    return;
  }
  if (sqlite3_open_v2(location.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    // The destructor does not run when a constructor throws, so the handle is closed here.
    sqlite3_close(db_);
    throw DbError("open " + location + ": " + msg);
  }
  configure();
  migrate_sqlite();
}

Db::~Db() {
  for (sqlite3* c : idle_readers_) sqlite3_close_v2(c);
  if (db_) sqlite3_close_v2(db_);
}

// Runs SQL without parameters, possibly several statements at once. On SQLite it uses the shared
// connection even under a Snapshot.
void Db::exec_fixed(const char* sql) {
  if (engine_ == Engine::postgres) {
    with_connection([&](pg_conn* c) {
      PGresult* r = PQexec(c, sql);
      bool ok = pg_ok(r);
      std::string msg = ok ? "" : pg_failure("exec", r, c);
      Failure kind = ok ? Failure::other : pg_failure_kind(r, c);
      PQclear(r);
      if (!ok) throw DbError(msg, kind);
      return 0;
    });
    return;
  }
  char* err = nullptr;
  if (int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err); rc != SQLITE_OK) {
    std::string msg = err ? err : "unknown";
    sqlite3_free(err);
    throw DbError(msg, sqlite_failure_kind(rc));
  }
}

void Db::configure() {
  sqlite3_busy_timeout(db_, 5000);
  // Defensive settings: no writable schema tricks, no untrusted functions in the schema.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  // With these two off, a misspelled column in double quotes is an error instead of quietly
  // becoming a string.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  // In WAL mode the Snapshot readers can go on reading while the shared connection writes.
  exec_fixed("PRAGMA journal_mode=WAL");
  // FULL: a commit the client was told about is on disk before the answer leaves.
  exec_fixed("PRAGMA synchronous=FULL");
  // This holds per connection and has no effect inside a transaction, so it must come before the
  // migrations begin theirs.
  exec_fixed("PRAGMA foreign_keys=ON");
  // The derived answers read an account's newest weeks and its indexes again after every change;
  // kept in memory (up to 32 MiB, filled only as pages are read) they need no read from the file.
  exec_fixed("PRAGMA cache_size=-32768");
}

void Db::migrate_sqlite() {
  auto guard = lock();
  exec_fixed("CREATE TABLE IF NOT EXISTS schema_migrations(name TEXT PRIMARY KEY, applied_at TEXT NOT NULL) STRICT");
  exec_fixed("BEGIN IMMEDIATE");
  try {
    adopt_renamed(renamed_migrations());
    exec_fixed("COMMIT");
  } catch (...) {
    exec_fixed("ROLLBACK");
    throw;
  }
  for (const auto& m : migrations()) {
    auto q = prepare("SELECT 1 FROM schema_migrations WHERE name = ?");
    q.bind(m.name);
    // A false step has run the query to its end, so q holds no read open while the migration runs.
    if (q.step()) continue;
    exec_fixed("BEGIN IMMEDIATE");
    try {
      exec_fixed(m.sql.c_str());
      // Recorded in the same transaction as the change: after a failure neither remains, and the
      // next start resumes at this migration.
      prepare("INSERT INTO schema_migrations(name, applied_at) VALUES (?, datetime('now'))").binds(m.name).run();
      exec_fixed("COMMIT");
    } catch (...) {
      exec_fixed("ROLLBACK");
      throw;
    }
  }
}

// Moves the record of a migration applied under its old file name to the new name; the applied
// date stays. Both names at once (a record written twice) keep the new one.
void Db::adopt_renamed(const std::vector<RenamedMigration>& renames) {
  for (const auto& r : renames) {
    // Goes first because name is the primary key: with both names present, the update below would
    // collide. If only the old name exists, this deletes nothing and the update renames it.
    prepare("DELETE FROM schema_migrations WHERE name = ? AND EXISTS (SELECT 1 FROM schema_migrations WHERE name = ?)")
        .binds(r.was, r.now)
        .run();
    prepare("UPDATE schema_migrations SET name = ? WHERE name = ?").binds(r.now, r.was).run();
  }
}

// Several services may start at once on one database: the first takes the migration lock and
// applies what is missing, the others wait for it and then find nothing left to do.
void Db::migrate_postgres() {
  // The advisory lock belongs to the server session, so the Guard keeps lock, migrations and
  // unlock on one connection.
  auto guard = lock();
  exec_fixed("SELECT pg_advisory_lock(hashtextextended('mirelle schema migrations', 0))");
  try {
    exec_fixed("CREATE TABLE IF NOT EXISTS schema_migrations(name TEXT PRIMARY KEY, applied_at TEXT NOT NULL)");
    {
      Tx tx(*this);
      adopt_renamed(postgres_renamed_migrations());
      tx.commit();
    }
    for (const auto& m : postgres_migrations()) {
      auto q = prepare("SELECT 1 FROM schema_migrations WHERE name = ?");
      q.bind(m.name);
      if (q.step()) continue;
      // If the migration throws, tx rolls back before the catch block runs. The unlock there would
      // be refused inside a failed transaction.
      Tx tx(*this);
      exec_fixed(m.sql.c_str());
      prepare("INSERT INTO schema_migrations(name, applied_at) VALUES (?, to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS'))")
          .binds(m.name)
          .run();
      tx.commit();
    }
  } catch (...) {
    exec_fixed("SELECT pg_advisory_unlock(hashtextextended('mirelle schema migrations', 0))");
    throw;
  }
  exec_fixed("SELECT pg_advisory_unlock(hashtextextended('mirelle schema migrations', 0))");
}

std::string Db::integrity_check() {
  // On PostgreSQL this tests only that a query gets an answer, not the stored data.
  if (engine_ == Engine::postgres) return reachable() ? "ok" : "unreachable";
  auto guard = lock();
  auto q = prepare("PRAGMA integrity_check");
  return q.step() ? q.text(0) : "";
}

bool Db::reachable() {
  try {
    auto q = prepare("SELECT 1");
    return q.step() && q.integer(0) == 1;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- Tx

Tx::Tx(Db& db) : db_(db), guard_((reader_pin.db == &db ? throw DbError("a write inside a read snapshot") : 0, db.lock())) {
  // Under a Snapshot the initializer above throws before taking the lock. IMMEDIATE takes SQLite's
  // write lock at once, so waiting for another writer happens here and not halfway through.
  db_.exec_fixed(db.engine() == Engine::postgres ? "BEGIN" : "BEGIN IMMEDIATE");
}

Tx::~Tx() {
  if (!done_) {
    // An exception leaving a destructor would end the program, so a failed rollback is dropped.
    try {
      db_.exec_fixed("ROLLBACK");
    } catch (...) {
    }
  }
}

void Tx::commit() {
  db_.exec_fixed("COMMIT");
  // Reached only if COMMIT did not throw; otherwise the destructor still tries to roll back.
  done_ = true;
}

void Tx::serialize_on(const std::string& key) {
  // On SQLite, BEGIN IMMEDIATE already lets in one writer at a time. On PostgreSQL the lock lasts
  // until the transaction ends, and two keys with the same hash merely wait for each other.
  if (db_.engine() != Engine::postgres) return;
  db_.prepare("SELECT pg_advisory_xact_lock(hashtextextended(?, 0))").bind(key).run();
}

}  // namespace mirelle::store
