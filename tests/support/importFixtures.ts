// Small import sources made for the tests: a Markdown vault, a flomo export page and a memos
// database built by sqlite3 from the schema the service's unit tests use.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { repoRoot } from "./paths";
import { zipFiles } from "./zipFiles";

/** Four lines over two days: a daily note, and a note dated in its front matter. */
export function markdownVaultZip(): Buffer {
  return zipFiles([
    { name: "vault/journal/2024-03-05.md", data: "# 周二\n\n- 早上跑了五公里 #健康\n- 下午和王老师开会\n" },
    { name: "vault/读书.md", data: "---\ndate: 2023-11-20\ntags: [读书]\n---\n读完《三体》第一部\n\n想再读一遍《球状闪电》\n" },
    { name: "vault/.obsidian/workspace.json", data: "{}" },
    { name: "vault/attachments/pic.png", data: Buffer.from([0x89, 0x50, 0x4e, 0x47]) },
  ]);
}

/** Three memos in flomo's export page, one with markup and a script that must not survive. */
export function flomoHtml(): string {
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>flomo</title></head><body>
<div class="memos">
<div class="memo"><div class="time">2021-03-02 10:20:30</div><div class="content"><p>第一次用 flomo #灵感</p></div><div class="files"></div></div>
<div class="memo"><div class="time">2021-03-03 21:05:00</div><div class="content"><p>买 <strong>牛奶</strong> 和面包 #购物</p><script>alert("x")</script></div></div>
<div class="memo"><div class="time">2021-03-04 08:00:00</div><div class="content"><ul><li>第一点</li><li>第二点</li></ul></div></div>
</div></body></html>`;
}

/** memos_prod.db with three memos, one of them archived; returned as bytes. */
export function memosDatabase(): Buffer {
  const dir = mkdtempSync(path.join(tmpdir(), "mirelle-memos-"));
  try {
    const file = path.join(dir, "memos_prod.db");
    const schema = readFileSync(path.join(repoRoot, "service/tests/fixtures/memos_schema.sql"), "utf8");
    const rows = `
INSERT INTO user(id, username, role, password_hash) VALUES (1, 'me', 'HOST', 'x');
INSERT INTO memo(uid, creator_id, created_ts, row_status, content, payload) VALUES
  ('a', 1, 1614651630, 'NORMAL', '在 memos 里写的第一条 #读书', '{"property":{"tags":["读书"]}}'),
  ('b', 1, 1614738030, 'ARCHIVED', '已经归档的一条', '{}'),
  ('c', 1, 1614824430, 'NORMAL', '周末去爬山 #生活', '{}');`;
    execFileSync("sqlite3", [file], { input: schema + rows });
    return readFileSync(file);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
