import { describe, expect, it } from "vitest";
import { cleanExportName, MAX_EXPORT_NAME } from "./exportName";

const long = "笔".repeat(300);

describe("export download name", () => {
  it.each([
    ["a plain name", "mirelle-2026-12-15.md", "markdown", "mirelle-2026-12-15.md"],
    ["a path that climbs out", "../../etc/passwd", "markdown", "passwd"],
    ["a folder", "a/b.md", "markdown", "b.md"],
    ["a Windows folder", "C:\\Users\\x\\notes.json", "json", "notes.json"],
    ["control characters", "my\u0000no\ttes\u001b[31m.md\u007f", "markdown", "mynotes[31m.md"],
    ["a direction override that hides the extension", "report\u202Edm.exe", "markdown", "reportdm.exe"],
    ["leading dots", "...bashrc", "markdown", "bashrc"],
    ["only dots", "..", "json", "mirelle-export.json"],
    ["empty", "", "markdown", "mirelle-export.md"],
    ["a trailing separator", "exports/", "json", "mirelle-export.json"],
    ["white space only", "  \u0007 ", "markdown", "mirelle-export.md"],
    ["not text at all", null, "json", "mirelle-export.json"],
  ])("%s", (_, name, format, expected) => {
    expect(cleanExportName(name, format as "markdown" | "json")).toBe(expected);
  });

  it("caps a very long name and keeps its extension", () => {
    const name = cleanExportName(long + ".json", "json");
    expect(Array.from(name)).toHaveLength(MAX_EXPORT_NAME);
    expect(name.endsWith("笔.json")).toBe(true);
    const bare = cleanExportName(long, "json");
    expect(bare).toBe("笔".repeat(MAX_EXPORT_NAME));
  });
});
