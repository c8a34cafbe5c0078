// Reading binary sources: memos' SQLite database (made here from its public schema), zips of
// notes, and telling a file's kind from its contents, with one clear refusal per bad file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "import/memos_db.h"
#include "import/sources.h"
#include "import/zip_archive.h"
#include "test_support.h"

using namespace mirelle;
using namespace mirelle::import;

namespace {

// Binary mode keeps the bytes as they are, which databases and zips need. A file that cannot be
// opened gives an empty string.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct TempDir {
  std::filesystem::path dir;
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/mirelle-import-test-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  // Removes the databases and zips built inside as well, so a TempDir must outlive the helpers
  // that use its path.
  ~TempDir() { std::filesystem::remove_all(dir); }
};

// A memos database written by sqlite3 from the fixture schema, plus `extra` SQL.
std::string memos_db_bytes(const TempDir& t, const std::string& extra, bool wal = false, bool schema = true) {
  auto path = t.dir / "memos_prod.db";
  // The name is the same on each call, so without this a second database in the same directory
  // would run into the tables of the first.
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Tests that bring their own tables pass false, as the fixture schema already has a memo table.
  std::string sql = schema ? read_all(std::filesystem::path(MIRELLE_TEST_FIXTURES) / "memos_schema.sql") : "";
  // Set before the first table is made, so the file is in WAL mode from the start.
  if (wal) sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(db, (sql + extra).c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  // Moves the pages from the log into the main file, because only the main file is returned. Its
  // header still says WAL, which is what the reader has to cope with.
  if (wal) sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return read_all(path);
}

// Each row stands for one rule: tags taken from the payload, an archived memo that is still
// imported, tags taken from the text when the payload has none, and a blank memo that is dropped.
// Four rows therefore give three lines.
const char* kMemos = R"(
INSERT INTO user(id, username, role, password_hash) VALUES (1, 'me', 'HOST', 'x');
INSERT INTO memo(id, uid, creator_id, created_ts, row_status, content, payload) VALUES
  (1, 'a', 1, 1614651630, 'NORMAL', '第一条 #读书', '{"property":{"tags":["读书"]}}'),
  (2, 'b', 1, 1614738030, 'ARCHIVED', '归档的一条', '{}'),
  (3, 'c', 1, 1614824430, 'NORMAL', '没有 payload 标签 #电影 #生活', '{}'),
  (4, 'd', 1, 1614910830, 'NORMAL', '   ', '{}');
)";

TEST(ImportMemos, ReadsContentTimeTagsAndArchivedFromThePublicSchema) {
  TempDir t;
  // Both journal modes must read the same, as an uploaded database may come in either.
  for (bool wal : {false, true}) {
    Source s = memos_database(memos_db_bytes(t, kMemos, wal));
    EXPECT_EQ(s.kind, "memos");
    ASSERT_EQ(s.lines.size(), 3u) << "wal " << wal;
    EXPECT_EQ(s.lines[0].content, "第一条 #读书");
    EXPECT_EQ(iso_from_millis(s.lines[0].captured_ms), "2021-03-02T02:20:30.000Z");
    EXPECT_EQ(s.lines[0].tags, (std::vector<std::string>{"读书"}));
    EXPECT_FALSE(s.lines[0].archived);
    EXPECT_TRUE(s.lines[1].archived);
    EXPECT_EQ(s.lines[2].tags, (std::vector<std::string>{"电影", "生活"}));
  }
}

TEST(ImportMemos, EachMemoSaysWhoseItIs) {
  TempDir t;
  Source s = memos_database(memos_db_bytes(t, std::string(kMemos) +
      "INSERT INTO user(id, username, role, password_hash) VALUES (2, 'mum', 'USER', 'x');"
      "INSERT INTO memo(uid, creator_id, created_ts, content) VALUES ('e', 2, 1614651631, '妈妈的一条'), ('f', 7, 1614651632, '用户已删');"));
  std::vector<std::string> authors;
  for (const auto& l : s.lines) authors.push_back(l.author.value_or("?"));
  // The order is by creation time, not by id: the added memos are 1 and 2 seconds after the first
  // and come before its older neighbours. Creator 7 has no user row, so the bare number stands in
  // for the name.
  EXPECT_EQ(authors, (std::vector<std::string>{"me", "mum", "7", "me", "me"}));
}

TEST(ImportMemos, TheUploadedBytesAreNeverWritten) {
  TempDir t;
  // WAL is the harder case, since opening such a database normally makes SQLite write beside it or
  // into it.
  std::string bytes = memos_db_bytes(t, kMemos, true);
  std::string copy = bytes;
  memos_database(bytes);
  EXPECT_EQ(bytes, copy);
}

TEST(ImportMemos, OlderSchemaWithATagsColumn) {
  TempDir t;
  // This schema has neither a user table nor a payload column. The text has no hashtag either, so
  // the tag can only come from the tags column.
  std::string old_schema =
      "CREATE TABLE memo (id INTEGER PRIMARY KEY AUTOINCREMENT, creator_id INTEGER NOT NULL, created_ts BIGINT NOT NULL,"
      " row_status TEXT NOT NULL DEFAULT 'NORMAL', content TEXT NOT NULL DEFAULT '', tags TEXT NOT NULL DEFAULT '[]');"
      "INSERT INTO memo(creator_id, created_ts, content, tags) VALUES (1, 1614651630, '旧版的一条', '[\"旧\"]');";
  Source s = memos_database(memos_db_bytes(t, old_schema, false, false));
  ASSERT_EQ(s.lines.size(), 1u);
  EXPECT_EQ(s.lines[0].tags, (std::vector<std::string>{"旧"}));
}

TEST(ImportMemos, DatabasesThatAreNotMemosOrAreBrokenAreRefused) {
  TempDir t;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"not SQLite at all", std::string(200, 'x')},
      {"SQLite without a memo table", memos_db_bytes(t, "CREATE TABLE notes(x);", false, false)},
      {"memo is a view, whose SQL is the file's, not ours",
       memos_db_bytes(t, "CREATE TABLE m(content, created_ts); CREATE VIEW memo AS SELECT * FROM m;", false, false)},
      {"memo without the columns", memos_db_bytes(t, "CREATE TABLE memo(id INTEGER, text TEXT);", false, false)},
  };
  // Each case must end in a Refusal; another exception type, such as a raw SQLite error, fails the
  // test.
  for (const auto& c : cases) EXPECT_THROW(memos_database(c.bytes), Refusal) << c.name;
  // Cut short: the header promises pages that are not there.
  std::string full = memos_db_bytes(t, std::string(kMemos) + "INSERT INTO memo(uid, creator_id, content) SELECT hex(randomblob(8)), 1, "
                                    "hex(randomblob(2000)) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 300) SELECT i FROM n);");
  EXPECT_THROW(memos_database(full.substr(0, full.size() / 2)), Refusal);
}

// A zip written by libzip from (name, text) pairs.
std::string zip_bytes(const TempDir& t, const std::vector<std::pair<std::string, std::string>>& entries) {
  auto path = t.dir / "notes.zip";
  std::filesystem::remove(path);
  int err = 0;
  // Truncating starts an empty archive even if a file is in the way.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  EXPECT_NE(z, nullptr);
  for (const auto& [name, text] : entries) {
    // The last argument, 0, leaves the buffer with the caller. libzip reads it only in zip_close,
    // so the entries must live until then; looping by reference, not by copy, ensures that.
    zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
    zip_int64_t i = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(i, 0) << name;
    zip_file_set_mtime(z, i, 1709600000, 0);  // 2024-03-05 08:53:20 in Shanghai
  }
  // The archive is written here, so it can be read back only after this call.
  EXPECT_EQ(zip_close(z), 0);
  return read_all(path);
}

// A filter for read_zip that takes each name, so whatever is missing from the result was dropped
// by read_zip's own rules.
bool any(const std::string&) { return true; }

TEST(ImportZip, ReadsNotesSkipsHiddenFilesAndRefusesPathsOutOfTheArchive) {
  TempDir t;
  auto entries = read_zip(zip_bytes(t, {{"vault/2024-03-05.md", "- 一"}, {"vault/.obsidian/app.json", "{}"},
                                        {"__MACOSX/vault/._a.md", "x"}, {"vault/sub/", ""}, {"vault/b.md", "二"}}),
                          any);
  // Of five entries two remain: the one in a hidden folder, the one under __MACOSX and the folder
  // itself are left out.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].path, "vault/2024-03-05.md");
  // Zip times go in steps of two seconds; 1709600000 is even, so it comes back exactly, in
  // milliseconds.
  EXPECT_EQ(entries[0].modified_ms, 1709600000000LL);
  // The forms are a climb at the start, one that first enters a folder, an absolute path, a drive
  // letter and backslashes. The good ok.md beside each shows that one bad path refuses the whole
  // archive instead of being skipped.
  for (std::string bad : {"../evil.md", "vault/../../evil.md", "/etc/evil.md", "C:/evil.md", "a\\..\\evil.md"}) {
    EXPECT_FALSE(safe_entry_path(bad)) << bad;
    EXPECT_THROW(read_zip(zip_bytes(t, {{"ok.md", "x"}, {bad, "x"}}), any), Refusal) << bad;
  }
  // Two dots inside a name are not a step to the parent folder.
  EXPECT_TRUE(safe_entry_path("a/b..c/d.md"));
}

TEST(ImportZip, BoundsAreCountedWhileReading) {
  TempDir t;
  std::string big(300000, 'a');  // compresses to almost nothing
  // Each limit is hit alone: 300000 bytes exceed the entry limit, two entries of 90000 pass it but
  // add up to 180000 of 150000, and four tiny entries exceed the count of 3.
  ZipLimits small{.max_entries = 3, .max_entry_bytes = 100000, .max_total_bytes = 150000};
  EXPECT_THROW(read_zip(zip_bytes(t, {{"a.md", big}}), any, small), Refusal);
  EXPECT_THROW(read_zip(zip_bytes(t, {{"a.md", std::string(90000, 'a')}, {"b.md", std::string(90000, 'b')}}), any, small), Refusal);
  EXPECT_THROW(read_zip(zip_bytes(t, {{"a.md", "1"}, {"b.md", "2"}, {"c.md", "3"}, {"d.md", "4"}}), any, small), Refusal);
  std::string good = zip_bytes(t, {{"a.md", "一"}, {"b.md", "二"}});
  // The record that ends a zip without a comment has 22 bytes, so cutting 30 removes it and
  // damages what lies before it.
  EXPECT_THROW(read_zip(good.substr(0, good.size() - 30), any), Refusal);  // its directory cut off
  EXPECT_THROW(read_zip("PK\x03\x04garbage", any), Refusal);
  std::string damaged = zip_bytes(t, {{"a.md", std::string(5000, 'x') + "一二三"}});
  // A local header of 30 bytes and the 4 of "a.md" come first, so byte 40 lies in the data. The
  // directory stays whole, and the damage shows only when the entry is unpacked.
  damaged[40] = static_cast<char>(damaged[40] ^ 0x55);  // inside the entry's packed data
  EXPECT_THROW(read_zip(damaged, any), Refusal);
}

class ImportSources : public ::testing::Test {
 protected:
  // The samples hold dates and times without an offset, so the zone is fixed to keep results the
  // same on any machine.
  void SetUp() override { mirelle::testing::use_shanghai_time(); }
  TempDir t;
  Source read(const std::string& name, const std::string& bytes) {
    return read_source({name, bytes, 1709600000000LL, {"工作"}});
  }
};

TEST_F(ImportSources, TellsTheKindFromTheContents) {
  // The vault.zip case is used again below as cases[7], so a case added before it shifts that
  // index.
  struct Case {
    std::string name, bytes, kind;
  } cases[] = {
      {"2024-03-05.md", "- 一\n- 二\n", "markdown"},
      {"notes.txt", "一段\n", "markdown"},
      {"mirelle-2026-12-15.md", "# 我的碎片\n\n导出于 2026-12-15，共 1 条。\n\n## 2026-12-14\n\n- 一（工作）\n", "mirelle-markdown"},
      {"mirelle.json", R"({"fragments":[{"content":"一","capturedAt":"2026-12-14T03:00:00.000Z"}]})", "mirelle-json"},
      {"导出.html", R"(<div class="memo"><div class="time">2021-03-02 10:20:30</div><div class="content"><p>一</p></div></div>)", "flomo"},
      {"memos_prod.db", memos_db_bytes(t, kMemos), "memos"},
      {"renamed.bin", memos_db_bytes(t, kMemos), "memos"},
      {"vault.zip", zip_bytes(t, {{"v/2024-03-05.md", "- 一"}, {"v/flomo/index.html",
          R"(<div class="memo"><div class="time">2021-03-02 10:20:30</div><div class="content"><p>二</p></div></div>)"},
          {"v/pic.png", "\x89PNG"}}), "zip"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.name, c.bytes).kind, c.kind) << c.name;
  Source z = read("vault.zip", cases[7].bytes);
  // The picture in the zip is passed over without a refusal, leaving one line from each of the two
  // notes.
  ASSERT_EQ(z.lines.size(), 2u);
  // The scope is the path inside the archive, which tells lines from different notes in one zip
  // apart.
  EXPECT_EQ(z.lines[0].scope, "v/2024-03-05.md");
}

TEST_F(ImportSources, AFileThatIsNotWhatItClaimsGetsOneMessage) {
  // The third field is a part of the message the user must see. The PNG sample gives its length of
  // 10 because its zero bytes would otherwise end the string early. One unreadable file refuses
  // the whole zip, and the message names that file.
  struct Case {
    std::string name, bytes, says;
  } cases[] = {
      {"notes.zip", "这不是压缩包", "不是 zip"},
      {"memos_prod.db", "SQLite? no", "不是 SQLite"},
      {"export.json", "{\"fragments\": 3}", "不是 Mirelle"},
      {"a.md", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "不是 UTF-8"},
      {"a.md", "", "空的"},
      {"photo.jpg", "\xff\xd8\xff\xe0 binary", "不是 UTF-8"},
      {"readme", "just words", "不认识"},
      {"vault.zip", zip_bytes(t, {{"ok.md", "- 一"}, {"bad.json", "{nope"}}), "bad.json"},
      {"vault.zip", zip_bytes(t, {{"pic.png", "x"}}), "没有找到"},
  };
  for (const auto& c : cases) {
    try {
      // Only a Refusal is caught, so a parser's own exception leaking out fails the test.
      read(c.name, c.bytes);
      ADD_FAILURE() << c.name << " was read";
    } catch (const Refusal& r) {
      EXPECT_NE(std::string(r.what()).find(c.says), std::string::npos) << c.name << ": " << r.what();
    }
  }
  // One byte over the limit is enough for a refusal.
  EXPECT_THROW(read("big.md", std::string(kMaxFileBytes + 1, 'a')), Refusal);
}

}  // namespace
