#include "store/sqlite_copy.h"

#include <set>

namespace mirelle::store {

namespace {

// Parents before children, so every reference finds its row. Left out on purpose, because the
// target makes them itself from the rows copied: the change version of each account and the
// running tallies of its categories and entities (its triggers keep both as every row arrives, so
// a copied tally would count twice), SQLite's own search index and its bookkeeping (FTS5 tables,
// search_drops: PostgreSQL indexes the copied search columns itself), and sign-in codes, which
// live minutes and are asked for again.
const std::vector<std::string>& tables() {
  static const std::vector<std::string> list = {
      "users",           "idents",           "sessions",        "attempt_failures", "fragments",
      "topics",          "topic_events",     "topic_briefs",    "brief_writing",    "entities",         "entity_aliases",
      "fragment_entities", "reminders",      "memos",           "corrections",      "folder_usage",
      "usage_runs",      "digest_responses", "digest_delivery", "insight_rejections",
      "engine_sightings", "category_evidence", "engine_unlearned",
      // Reminders already announced stay announced on the copy.
      "memo_announcements",
      // The week in which the owner of a replaced sign-in may take the change back.
      "identity_changes",
      // Send and guess budgets with their waits: a lock in force stays in force on the copy.
      "throttles"};
  return list;
}

// Rows keyed by a number the target gives out itself; the copy remembers them by the user or
// fragment they belong to and their number in the source.
const char* numbered_scope(const std::string& table) {
  if (table == "corrections") return "fragment_id";
  if (table == "usage_runs" || table == "identity_changes") return "user_id";
  return nullptr;
}

bool is_work_claim(const std::string& column) { return column == "claimed_by" || column == "claimed_until_ms"; }

struct Column {
  std::string name, type;
};

bool plain_identifier(const std::string& s) {
  if (s.empty() || s.size() > 63) return false;
  for (char ch : s)
    if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_')) return false;
  return !(s[0] >= '0' && s[0] <= '9');
}

// The columns the two stores share. Column names go into the copy's statements, so only plain
// names that the target's own schema has are taken, whatever the source file claims.
std::vector<Column> columns_of(Db& source, Db& target, const std::string& table) {
  std::set<std::string> known;
  auto t = target.prepare("SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = ?");
  t.bind(table);
  while (t.step()) known.insert(t.text(0));
  std::vector<Column> out;
  auto q = source.prepare("SELECT name, type FROM pragma_table_info(?) ORDER BY cid");
  q.bind(table);
  while (q.step()) {
    Column c{q.text(0), q.text(1)};
    if (!plain_identifier(c.name) || !known.count(c.name)) continue;
    if (is_work_claim(c.name) || (c.name == "id" && numbered_scope(table))) continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace

CopyReport copy_sqlite(Db& source, Db& target) {
  CopyReport report;
  auto source_guard = source.lock();
  Tx tx(target);
  for (const auto& table : tables()) {
    auto cols = columns_of(source, target, table);
    const char* scope = numbered_scope(table);
    std::string names, marks, select = scope ? "id" : "rowid";
    for (size_t i = 0; i < cols.size(); ++i) {
      names += (i ? ", " : "") + cols[i].name;
      marks += i ? ", " : "";
      marks += cols[i].type == "REAL" ? "CAST(? AS DOUBLE PRECISION)" : "?";
      select += ", " + cols[i].name;
    }
    // Fixed table and column names from the schema; every value is bound.
    std::string insert = "INSERT INTO " + table + "(" + names + ") VALUES (" + marks + ") ON CONFLICT DO NOTHING";
    auto rows = source.prepare("SELECT " + select + " FROM " + table + " ORDER BY rowid");
    long long read = 0, added = 0;
    while (rows.step()) {
      ++read;
      if (scope) {
        auto seen = target.prepare("INSERT INTO copied_rows(tbl, scope, source_id) VALUES (?, ?, ?) ON CONFLICT DO NOTHING");
        int at = 1;
        for (size_t i = 0; i < cols.size(); ++i)
          if (cols[i].name == scope) at = static_cast<int>(i) + 1;
        seen.binds(table, rows.text(at), rows.integer(0)).run();
        if (seen.changes() == 0) continue;
      }
      auto ins = target.prepare(insert);
      for (size_t i = 0; i < cols.size(); ++i) {
        int c = static_cast<int>(i) + 1;
        if (rows.is_null(c)) ins.bind(nullptr);
        else if (cols[i].type == "INTEGER") ins.bind(rows.integer(c));
        else ins.bind(rows.text(c));
      }
      ins.run();
      added += ins.changes();
      if (table == "idents" && ins.changes() == 0) {
        auto owner = target.prepare("SELECT user_id FROM idents WHERE kind = ? AND value = ?");
        owner.binds(rows.text(1), rows.text(2));
        if (owner.step() && owner.text(0) != rows.text(3))
          report.warnings.push_back("the " + rows.text(1) + " sign-in of account " + rows.text(3) +
                                    " already belongs to account " + owner.text(0) + " there and was not copied");
      }
    }
    report.copied.push_back({table, {added, read}});
  }
  tx.commit();
  return report;
}

}  // namespace mirelle::store
