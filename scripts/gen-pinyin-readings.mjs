// Writes the service's table of toneless pinyin readings (ü as v), one Chinese character a line:
// the character, a tab, its readings joined by spaces. Made from the same dictionary and the same
// options as the client's reading of a character, so a pinyin query finds the same lines on both.
// Run after upgrading the dictionary: node scripts/gen-pinyin-readings.mjs
import { writeFileSync } from "node:fs";
import { pinyin } from "pinyin-pro";

const ranges = [[0x3400, 0x4dbf], [0x4e00, 0x9fff], [0xf900, 0xfaff], [0x20000, 0x2ebef]];
const HAN = /\p{Script=Han}/u;
const SYLLABLE = /^[a-z]+$/;
const lines = [];
for (const [from, to] of ranges) {
  for (let code = from; code <= to; code++) {
    const ch = String.fromCodePoint(code);
    if (!HAN.test(ch)) continue;
    const fulls = [...new Set(pinyin(ch, { multiple: true, type: "array", toneType: "none", v: true }))].filter((r) => SYLLABLE.test(r));
    if (fulls.length > 0) lines.push(`${ch}\t${fulls.join(" ")}`);
  }
}
writeFileSync(new URL("../service/src/search/pinyin_readings.txt", import.meta.url), lines.join("\n") + "\n");
console.log(`${lines.length} characters`);
