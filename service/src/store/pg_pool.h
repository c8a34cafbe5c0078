// A small pool of PostgreSQL connections (libpq). A connection is handed to one thread at a time;
// a caller that finds every connection in use waits for one. A connection found broken when it
// comes back is reset before the next caller gets it.
#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct pg_conn;

namespace mirelle::store {

class PgPool {
 public:
  PgPool(std::string conninfo, int size);
  ~PgPool();
  PgPool(const PgPool&) = delete;
  PgPool& operator=(const PgPool&) = delete;

  pg_conn* acquire();
  void release(pg_conn* c);

  // Statements are prepared once per connection and then only executed, which spares the server
  // parsing and planning them again. Answers the name for `key` (text and parameter types) on
  // `c`, and whether it still has to be prepared; forget() drops a name whose preparing failed.
  std::pair<std::string, bool> statement_name(pg_conn* c, const std::string& key);
  void forget(pg_conn* c, const std::string& key);

 private:
  pg_conn* connect();
  std::string conninfo_;
  int size_;
  int open_ = 0;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<pg_conn*> idle_;
  std::mutex statements_m_;
  std::unordered_map<pg_conn*, std::unordered_map<std::string, std::string>> statements_;
};

}  // namespace mirelle::store
