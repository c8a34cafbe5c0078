// Figures for local search with pinyin over 2000 fragments: one keystroke (the whole search the
// Search view runs per query) and building the readings the pinyin rule works on. Each figure is
// given as wall time and as the CPU time of this process, which a busy machine inflates far less.
import { loadavg } from "node:os";
import { it } from "vitest";
import { figureLog, recordFigures } from "../figures.mjs";
import { loadDictionary, resetReadings, warmReadings } from "../../web/core/pinyin";
import { type Fragment } from "../../web/core/records";
import { searchHits } from "../../web/core/text";
import { fragment } from "../../web/core/testkit";

const COUNT = 2000;
const PEOPLE = ["王芳", "李明", "张伟", "刘洋", "陈静", "杨帆", "赵磊", "黄敏"];
const PLACES = ["重庆", "成都", "长沙", "厦门", "银行", "音乐厅", "会议室", "超市"];
const WORDS = ["明天下午三点", "记得", "讨论新版本的发布计划", "买牛奶和面包", "读完那本书", "周末去公园跑步", "项目预算要重新整理", "给妈妈打电话", "长得很像", "重新看一遍", "行程单发到邮箱"];

function list(): Fragment[] {
  return Array.from({ length: COUNT }, (_, i) => {
    const who = PEOPLE[i % PEOPLE.length];
    const where = PLACES[(i * 3) % PLACES.length];
    const content = `${WORDS[i % WORDS.length]}，和${who}在${where}${WORDS[(i * 5 + 2) % WORDS.length]}（第${i}条）`;
    return fragment({
      id: `b${i}`,
      content,
      tags: [who, where],
      summary: `${who}·${WORDS[(i * 7) % WORDS.length]}`,
      contextDesc: i % 3 === 0 ? `在${where}附近` : null,
      sourceApp: i % 4 === 0 ? "微信" : "备忘录",
    });
  });
}

function percentile(xs: number[], p: number): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
}

const { print, printed } = figureLog("search", 58);
const ms = (x: number) => `${x.toFixed(2)} ms`;

/** Wall and CPU milliseconds of one call. */
function measure(fn: () => void): { wall: number; cpu: number } {
  const cpu0 = process.cpuUsage();
  const t = performance.now();
  fn();
  const wall = performance.now() - t;
  const cpu = process.cpuUsage(cpu0);
  return { wall, cpu: (cpu.user + cpu.system) / 1000 };
}

function report(what: string, runs: { wall: number; cpu: number }[]) {
  const wall = runs.map((r) => r.wall);
  const cpu = runs.map((r) => r.cpu);
  print(`${what}, wall p50 / p95`, `${ms(percentile(wall, 50))} / ${ms(percentile(wall, 95))}`);
  print(`${what}, CPU p50 / p95`, `${ms(percentile(cpu, 50))} / ${ms(percentile(cpu, 95))}`);
}

/** Every prefix of each query, as typed one key at a time. */
const KEYSTROKES = ["wangfang", "wang fang", "wf", "chongqing", "zhangwei", "cq", "yinyueting", "xyzq", "王芳", "重新"].flatMap((q) =>
  Array.from({ length: q.length }, (_, k) => q.slice(0, k + 1)),
);

it("pinyin search figures", async () => {
  await loadDictionary();
  const fragments = list();
  print("machine load (1-minute average, 2 cores)", loadavg()[0].toFixed(1));

  const builds = Array.from({ length: 15 }, () => {
    resetReadings();
    return measure(() => warmReadings(fragments));
  });
  report(`readings for ${COUNT} fragments, from nothing`, builds);

  resetReadings();
  warmReadings(fragments); // characters known from here on
  const renew = Array.from({ length: 15 }, () => {
    for (const f of fragments) f.content += "。";
    return measure(() => warmReadings(fragments));
  });
  report(`readings renewed, all ${COUNT} contents changed`, renew);
  report(`readings checked, nothing changed`, Array.from({ length: 15 }, () => measure(() => warmReadings(fragments))));

  let hits = 0;
  const keystrokes = Array.from({ length: 10 }, () => KEYSTROKES.map((q) => measure(() => (hits += searchHits(q, fragments).length)))).flat();
  report(`keystroke over ${COUNT} fragments (${keystrokes.length} keystrokes)`, keystrokes);
  print(`hits found (sanity)`, String(hits));
  recordFigures("search", "bash bench/search.sh", printed, { headlines: [/^search: keystroke.*CPU/, /^search: readings.*from nothing.*CPU/] });
});
