/*
 * Reads the memo table of a SQLite file held in memory into import lines. The bytes are copied,
 * opened through sqlite3_deserialize under tight limits, and the schema is examined to learn which
 * columns exist. One SELECT is then built with constants in place of absent columns, and its rows
 * become lines in order of time. A failure at any of these stages throws Refusal, so a partly read
 * database yields no lines.
 */
#include "import/memos_db.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "import/hashtags.h"
#include "util/text.h"

namespace mirelle::import {

namespace {

constexpr int kMaxSteps = 50'000'000;  // virtual machine steps between progress checks, see below
constexpr int kProgressEvery = 10000;

struct Conn {
  sqlite3* db = nullptr;
  ~Conn() { sqlite3_close(db); }
};
// Statements must be finalized before their connection closes, since sqlite3_close refuses while
// one is open. Declaring each Query after the Conn gives that order, as destructors run in
// reverse, on a throw too.
struct Query {
  sqlite3_stmt* s = nullptr;
  ~Query() { sqlite3_finalize(s); }
};

// A nonzero return makes the running statement end with SQLITE_INTERRUPT. The counter covers the
// whole connection, not one statement: 5,000 calls of 10,000 steps reach the bound and the next
// one stops the work.
int stop_when_too_long(void* counter) {
  int& n = *static_cast<int*>(counter);
  n += kProgressEvery;
  return n > kMaxSteps ? 1 : 0;
}

// The text is fetched before its byte count, so the count is that of the UTF-8 form. NULL becomes
// an empty string.
std::string column_text(sqlite3_stmt* s, int col) {
  const unsigned char* t = sqlite3_column_text(s, col);
  return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(s, col)) : std::string();
}

// With payload set the list is sought under property.tags, otherwise the JSON itself must be the
// list. Broken JSON or another shape gives no tags, which lets the caller try its next source.
std::vector<std::string> tags_from_json(const std::string& text, bool payload) {
  std::vector<std::string> out;
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return out;
  const nlohmann::json* list = &j;
  if (payload) {
    if (!j.is_object() || !j.contains("property") || !j["property"].is_object() || !j["property"].contains("tags")) return out;
    list = &j["property"]["tags"];
  }
  if (!list->is_array()) return out;
  for (const auto& t : *list)
    if (t.is_string() && !t.get<std::string>().empty()) out.push_back(t.get<std::string>());
  return out;
}

}  // namespace

// The explicit 16 takes in the zero byte that ends the signature. The 100 byte minimum is the size
// of SQLite's header and makes the later access to bytes 18 and 19 valid.
bool looks_like_sqlite(const std::string& bytes) { return bytes.size() >= 100 && bytes.compare(0, 16, std::string("SQLite format 3\0", 16)) == 0; }

Source memos_database(const std::string& bytes) {
  if (!looks_like_sqlite(bytes)) throw Refusal("这不是 SQLite 数据库文件（memos 的数据库是 memos_prod.db）");
  // A private copy: the user's file is never opened, let alone written. A database kept in WAL
  // mode says so in its header; the copy is marked as a plain one so it opens from memory.
  size_t size = bytes.size();
  // Allocated by SQLite because FREEONCLOSE hands the buffer over to be released with
  // sqlite3_free. Until the deserialize call it is still ours, hence the free by hand when opening
  // fails. After that call SQLite frees it, even if the call itself fails.
  auto* buf = static_cast<unsigned char*>(sqlite3_malloc64(size));
  if (!buf) throw Refusal("数据库文件太大，内存不够");
  std::memcpy(buf, bytes.data(), size);
  if (buf[18] == 2) buf[18] = 1;
  if (buf[19] == 2) buf[19] = 1;

  Conn c;
  if (sqlite3_open_v2(":memory:", &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) != SQLITE_OK) {
    sqlite3_free(buf);
    throw Refusal("数据库打不开");
  }
  // These settings come before the file's bytes are attached, so they already hold when its schema
  // is first read.
  sqlite3_db_config(c.db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(c.db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(c.db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(c.db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(c.db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_limit(c.db, SQLITE_LIMIT_ATTACHED, 0);
  // A value or row above 16 MiB makes the step fail, and the import ends in a refusal.
  sqlite3_limit(c.db, SQLITE_LIMIT_LENGTH, 16 * 1024 * 1024);
  int steps = 0;
  sqlite3_progress_handler(c.db, kProgressEvery, stop_when_too_long, &steps);
  if (sqlite3_deserialize(c.db, "main", buf, size, size, SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) !=
      SQLITE_OK)
    throw Refusal("数据库打不开");
  sqlite3_exec(c.db, "PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr);

  // The columns memos has had: content and created_ts always; row_status, payload (0.22 on) and
  // tags (0.22 and 0.23) when present.
  std::set<std::string> columns;
  {
    Query q;
    if (sqlite3_prepare_v2(c.db, "SELECT type FROM sqlite_schema WHERE name = 'memo'", -1, &q.s, nullptr) != SQLITE_OK)
      throw Refusal("数据库读不出来（文件可能损坏）：" + std::string(sqlite3_errmsg(c.db)));
    int rc = sqlite3_step(q.s);
    if (rc == SQLITE_ROW && column_text(q.s, 0) != "table") throw Refusal("这个数据库的 memo 不是表，不像 memos 的数据库");
    if (rc != SQLITE_ROW) {
      if (rc == SQLITE_DONE) throw Refusal("这个数据库里没有 memo 表，不像 memos 的数据库");
      throw Refusal("数据库读不出来（文件可能损坏）");
    }
    Query cols;
    // If this cannot be prepared the statement stays null, stepping it returns an error, and the
    // empty column set is refused below.
    sqlite3_prepare_v2(c.db, "SELECT name FROM pragma_table_info('memo')", -1, &cols.s, nullptr);
    while (sqlite3_step(cols.s) == SQLITE_ROW) columns.insert(column_text(cols.s, 0));
  }
  if (!columns.count("content") || !columns.count("created_ts"))
    throw Refusal("这个数据库的 memo 表缺少 content 或 created_ts，不像 memos 的数据库");
  // A memos server may hold several people's memos: each line says whose it is, by user name.
  bool named_users = false;
  {
    Query u;
    if (sqlite3_prepare_v2(c.db, "SELECT count(*) FROM pragma_table_info('user') WHERE name IN ('id', 'username')", -1,
                           &u.s, nullptr) == SQLITE_OK &&
        sqlite3_step(u.s) == SQLITE_ROW)
      named_users = sqlite3_column_int(u.s, 0) == 2;
  }
  // A creator with no row in the user table keeps the numeric id as author. Without creator_id the
  // text is empty and the line gets no author.
  std::string author = columns.count("creator_id") ? "CAST(creator_id AS TEXT)" : "''";
  if (named_users && columns.count("creator_id"))
    author = "coalesce((SELECT username FROM user WHERE user.id = memo.creator_id), CAST(creator_id AS TEXT))";
  // The seven columns keep their positions whatever the schema has, and the loop below reads them
  // by number.
  std::string sql = "SELECT id, content, created_ts, ";
  sql += columns.count("row_status") ? "row_status, " : "'NORMAL', ";
  sql += columns.count("payload") ? "payload, " : "NULL, ";
  sql += columns.count("tags") ? "tags, " : "NULL, ";
  sql += author + " ";
  sql += "FROM memo ORDER BY created_ts, id";
  Query q;
  if (sqlite3_prepare_v2(c.db, sql.c_str(), -1, &q.s, nullptr) != SQLITE_OK)
    throw Refusal("数据库读不出来（文件可能损坏）");
  Source src;
  src.kind = "memos";
  int rc;
  while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
    Line line;
    std::string content = column_text(q.s, 1);
    if (!valid_utf8(content)) content = utf8_encode(utf8_decode(content));
    line.content = trim(content);
    // Skipped before the time is checked, so an empty memo with a bad time does not refuse the
    // file.
    if (line.content.empty()) continue;
    line.captured_ms = sqlite3_column_int64(q.s, 2) * 1000;
    if (line.captured_ms <= 0) throw Refusal("这个数据库里有 memo 的时间不对");
    line.archived = column_text(q.s, 3) == "ARCHIVED";
    // An empty list counts as none: the payload is tried first, then the tags column, then the
    // words themselves.
    if (sqlite3_column_type(q.s, 4) == SQLITE_TEXT) line.tags = tags_from_json(column_text(q.s, 4), true);
    if (line.tags.empty() && sqlite3_column_type(q.s, 5) == SQLITE_TEXT) line.tags = tags_from_json(column_text(q.s, 5), false);
    if (line.tags.empty()) line.tags = hashtags(line.content);
    line.scope = "memo:" + column_text(q.s, 0);
    if (std::string who = column_text(q.s, 6); !who.empty()) line.author = who;
    src.lines.push_back(std::move(line));
    if (src.lines.size() > kMaxLines) throw Refusal("这个文件的条目太多了（超过 20 万条）");
  }
  // Rows may have been read before an error; throwing here keeps them from passing for the whole
  // database.
  if (rc != SQLITE_DONE) {
    if (rc == SQLITE_INTERRUPT) throw Refusal("数据库读得太久，停下了（文件可能损坏）");
    throw Refusal("数据库读不出来（文件可能损坏）");
  }
  return src;
}

}  // namespace mirelle::import
