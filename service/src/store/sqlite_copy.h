// Copies everything one SQLite data directory holds (accounts, sessions, fragments and every table
// derived from them) into a PostgreSQL store, in one transaction. Rows already there are left as
// they are, so a second run of the same copy adds nothing twice and a later run adds only what is
// new. Login codes are not copied: they live ten minutes. The send and guess budgets are, so a
// target or address locked out before the move stays locked after it.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "store/db.h"

namespace mirelle::store {

struct CopyReport {
  std::vector<std::pair<std::string, std::pair<long long, long long>>> copied;  // table: (new, rows read)
  std::vector<std::string> warnings;  // e.g. a sign-in that already belongs to another account
};

CopyReport copy_sqlite(Db& source, Db& target);

}  // namespace mirelle::store
