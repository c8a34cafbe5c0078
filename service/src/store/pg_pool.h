// A small pool of PostgreSQL connections (libpq). A connection is handed to one thread at a time;
// a caller that finds every connection in use waits for one. A connection found broken when it
// comes back is reset before the next caller gets it.
#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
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

 private:
  pg_conn* connect();
  std::string conninfo_;
  int size_;
  int open_ = 0;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<pg_conn*> idle_;
};

}  // namespace mirelle::store
