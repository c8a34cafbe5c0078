#include "store/migrations.h"

namespace mirelle::store {

// Two files once shared the number 002; the ones after them moved up by one so that every
// number is unique and a fresh database still applies them in the order older ones did.
const std::vector<RenamedMigration>& renamed_migrations() {
  static const std::vector<RenamedMigration> list = {
      {"002_topic_names_entity_aliases.sql", "003_topic_names_entity_aliases.sql"},
      {"003_work_claims.sql", "004_work_claims.sql"},
      {"004_brief_writing.sql", "005_brief_writing.sql"},
  };
  return list;
}

const std::vector<RenamedMigration>& postgres_renamed_migrations() {
  static const std::vector<RenamedMigration> list = [] {
    auto l = renamed_migrations();
    l.push_back({"005_fragment_arrival.sql", "006_fragment_arrival.sql"});
    return l;
  }();
  return list;
}

}  // namespace mirelle::store
