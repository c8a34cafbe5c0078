import { describe, expect, it } from "vitest";
import { buildFacts, buildVersion, stampShell } from "./buildFacts";
import { BUILD_META } from "./buildNames";

const files = [
  { fileName: "index.html", content: "<html><head></head></html>" },
  { fileName: "assets/main-abc.js", content: "console.log(1)" },
  { fileName: "assets/noto-1-400.woff2", content: new Uint8Array([1, 2, 3]) },
  { fileName: "sw.js", content: "self" },
  { fileName: "assets/main-abc.js.map", content: "{}" },
];

describe("build facts", () => {
  it("precaches the shell and code, keeps fonts for when asked, and leaves out the worker and source maps", () => {
    const facts = buildFacts(files);
    expect(facts.precache).toEqual(["/assets/main-abc.js", "/index.html"]);
    expect(facts.onDemand).toEqual(["/assets/noto-1-400.woff2"]);
  });

  const replaceAt = (i: number, f: (typeof files)[number]) => files.map((g, j) => (j === i ? f : g));
  it.each([
    ["one byte of one file", replaceAt(1, { ...files[1], content: "console.log(2)" })],
    ["a file's name", replaceAt(1, { ...files[1], fileName: "assets/main-abd.js" })],
    ["a font", replaceAt(2, { ...files[2], content: new Uint8Array([1, 2, 4]) })],
  ])("a change of %s gives another version", (_what, other) => {
    expect(buildVersion(other)).not.toBe(buildVersion(files));
  });

  it("the same files in another order give the same version; the worker itself does not count", () => {
    expect(buildFacts([...files].reverse()).version).toBe(buildFacts(files).version);
    expect(buildFacts(files.map((f) => (f.fileName === "sw.js" ? { ...f, content: "changed" } : f))).version).toBe(buildFacts(files).version);
  });

  it("stamps the shell with its version in the head", () => {
    expect(stampShell("<html><head><title>x</title></head></html>", "v1")).toContain(`<meta name="${BUILD_META}" content="v1" />\n  </head>`);
  });
});
