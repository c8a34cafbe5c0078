#include "store/pg_pool.h"

#include <libpq-fe.h>

#include "store/db.h"

namespace mirelle::store {

PgPool::PgPool(std::string conninfo, int size) : conninfo_(std::move(conninfo)), size_(size < 1 ? 1 : size) {
  // One connection at once, so a wrong address or password stops the start with its reason.
  release(acquire());
}

PgPool::~PgPool() {
  for (auto* c : idle_) PQfinish(c);
}

std::pair<std::string, bool> PgPool::statement_name(pg_conn* c, const std::string& key) {
  std::lock_guard g(statements_m_);
  auto& names = statements_[c];
  auto it = names.find(key);
  if (it != names.end()) return {it->second, false};
  std::string name = "s" + std::to_string(names.size() + 1);
  names.emplace(key, name);
  return {name, true};
}

void PgPool::forget(pg_conn* c, const std::string& key) {
  std::lock_guard g(statements_m_);
  auto it = statements_.find(c);
  if (it != statements_.end()) it->second.erase(key);
}

pg_conn* PgPool::connect() {
  pg_conn* c = PQconnectdb(conninfo_.c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    std::string msg = PQerrorMessage(c);
    PQfinish(c);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    throw DbError("cannot connect to PostgreSQL: " + msg, Failure::unavailable);
  }
  // Timestamps are kept as text written by the service; the session settings only keep the
  // server's messages and numbers predictable.
  PGresult* r = PQexec(c, "SET client_min_messages = warning; SET statement_timeout = '30s'");
  PQclear(r);
  return c;
}

pg_conn* PgPool::acquire() {
  std::unique_lock g(m_);
  cv_.wait(g, [&] { return !idle_.empty() || open_ < size_; });
  if (!idle_.empty()) {
    pg_conn* c = idle_.back();
    idle_.pop_back();
    return c;
  }
  ++open_;
  g.unlock();
  try {
    return connect();
  } catch (...) {
    g.lock();
    --open_;
    cv_.notify_one();
    throw;
  }
}

void PgPool::release(pg_conn* c) {
  bool healthy = PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) == PQTRANS_IDLE;
  if (!healthy) {
    // A broken connection, or one left inside a transaction, is not handed on as it is.
    {
      std::lock_guard s(statements_m_);
      statements_.erase(c);
    }
    PQfinish(c);
    std::lock_guard g(m_);
    --open_;
    cv_.notify_one();
    return;
  }
  std::lock_guard g(m_);
  idle_.push_back(c);
  cv_.notify_one();
}

}  // namespace mirelle::store
