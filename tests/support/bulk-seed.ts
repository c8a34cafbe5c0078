// Fills an account with many organised lines at once, written straight into the store while the
// service is stopped (SQLite through the sqlite3 program, PostgreSQL through psql): tens of
// thousands of lines in a second or two instead of minutes of captures. The lines look as the rule
// engine leaves them (state ready, a category and its topic, a person mentioned now and then);
// the service indexes them for search in the background once it is started again.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import path from "node:path";
import { binDir } from "./postgres";

export interface SeedLine {
  content: string;
  capturedAt: string;
  category?: string;
  /** A person the line mentions (an entity of the account). */
  person?: string;
}

const CATEGORIES: [string, string[]][] = [
  ["工作", ["和客户开会过方案", "写周报", "项目评审改了需求", "给同事发会议纪要", "加班把报告写完"]],
  ["学习", ["复习英语单词", "上课记笔记", "做练习题", "看教程学画画"]],
  ["阅读", ["读完一章小说", "书单里又添了一本", "读了一篇文章"]],
  ["健康", ["晚上跑步五公里", "去医院体检", "早睡不熬夜", "练了半小时瑜伽"]],
  ["家庭", ["给妈妈打电话", "陪孩子写作业", "周末回父母家"]],
  ["财务", ["交了房租", "信用卡还款", "报销发票"]],
];
const PLACES = ["楼下", "公司", "地铁上", "咖啡馆", "家里", "路上"];
const PERSON = "王老师";

/** `count` lines spread evenly over the `days` before `now`, newest last, plus the `extra` ones. */
export function yearOfLines(count: number, days: number, now: number, extra: SeedLine[] = []): SeedLine[] {
  const lines: SeedLine[] = [];
  const span = days * 86_400_000;
  for (let i = 0; i < count; i++) {
    const [category, phrases] = CATEGORIES[i % CATEGORIES.length];
    const phrase = phrases[Math.floor(i / CATEGORIES.length) % phrases.length];
    const person = i % 40 === 0 ? PERSON : undefined;
    const content = `${person ? `和${person}说好了，` : ""}${PLACES[i % PLACES.length]}：${phrase}（第 ${i + 1} 条）`;
    lines.push({ content, category, person, capturedAt: new Date(now - span + Math.floor((span * i) / count)).toISOString() });
  }
  return lines.concat(extra);
}

const q = (s: string) => `'${s.replace(/'/g, "''")}'`;

/** The statements that store `lines` for the account (one transaction). */
export function seedSql(userId: string, lines: SeedLine[], idPrefix = "f-seed-"): string {
  const out: string[] = ["BEGIN;"];
  const topics = new Map<string, string>();
  const people = new Map<string, { id: string; first: string }>();
  lines.forEach((l, i) => {
    if (l.category && !topics.has(l.category)) topics.set(l.category, `t-seed-${userId.slice(-8)}-${topics.size}`);
    if (l.person) {
      const p = people.get(l.person);
      if (!p) people.set(l.person, { id: `e-seed-${userId.slice(-8)}-${people.size}`, first: l.capturedAt });
      else if (l.capturedAt < p.first) p.first = l.capturedAt;
    }
    void i;
  });
  const born = lines.reduce((a, l) => (l.capturedAt < a ? l.capturedAt : a), lines[0]?.capturedAt ?? new Date().toISOString());
  for (const [name, id] of topics)
    out.push(
      `INSERT INTO topics(id, user_id, engine_key, name, born_at, naming_basis) VALUES (${q(id)}, ${q(userId)}, ${q(name)}, ${q(name)}, ${q(born)}, '[]');`,
      `INSERT INTO topic_events(topic_id, idx, type, at, new_name) VALUES (${q(id)}, 0, 'born', ${q(born)}, ${q(name)});`,
    );
  for (const [name, p] of people)
    out.push(`INSERT INTO entities(id, user_id, name, type, first_mention_at) VALUES (${q(p.id)}, ${q(userId)}, ${q(name)}, 'person', ${q(p.first)});`);
  const rows: string[] = [];
  const refs: string[] = [];
  const flush = () => {
    if (rows.length)
      out.push(
        "INSERT INTO fragments(id, user_id, content, content_hash, media_type, captured_at, ingested_at, channel, state, summary, title, category, tags, context_desc, process_location, model_version) VALUES\n" +
          rows.join(",\n") + ";",
      );
    if (refs.length) out.push(`INSERT INTO fragment_entities(fragment_id, entity_id) VALUES ${refs.join(", ")};`);
    rows.length = 0;
    refs.length = 0;
  };
  lines.forEach((l, i) => {
    const id = `${idPrefix}${String(i).padStart(7, "0")}`;
    const hash = createHash("sha256").update(l.content).digest("hex");
    const cat = l.category ? q(l.category) : "NULL";
    rows.push(
      `(${q(id)}, ${q(userId)}, ${q(l.content)}, ${q(hash)}, 'text', ${q(l.capturedAt)}, ${q(l.capturedAt)}, 'hotkey', 'ready', ${q(l.content.slice(0, 40))}, NULL, ${cat}, '[]', '用快捷键记下', 'local', 'rule-engine-v1')`,
    );
    if (l.person) refs.push(`(${q(id)}, ${q(people.get(l.person)!.id)})`);
    if (rows.length >= 500) flush();
  });
  flush();
  out.push("COMMIT;");
  return out.join("\n");
}

/** Runs the statements on a SQLite file (the service that owns it must be stopped). */
export function seedSqlite(dbFile: string, sql: string): void {
  execFileSync("sqlite3", [dbFile], { input: sql, maxBuffer: 1 << 30, stdio: ["pipe", "ignore", "pipe"] });
}

/** Runs the statements on a PostgreSQL database of the test cluster (`url` from the service's `database`). */
export function seedPostgres(url: string, password: string, sql: string): void {
  execFileSync(path.join(binDir(), "psql"), ["-X", "-q", "-v", "ON_ERROR_STOP=1", url], {
    input: sql,
    maxBuffer: 1 << 30,
    env: { ...process.env, PGPASSWORD: password },
    stdio: ["pipe", "ignore", "pipe"],
  });
}
