// What the Main page's entry brings in before its first Day board: the modules reached from
// main.tsx through static imports (a dynamic import() is a chunk of its own, loaded later). The
// animation library and the views that are not on the first screen must stay out of that set; a
// single static import of one of them (the theme's index, say, which re-exports the sliding sheet)
// puts it back into the entry chunk.
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const WEB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

/** Specifiers of the static, value-carrying imports and re-exports of a module's source. */
export function staticImportsOf(source: string): string[] {
  const found: string[] = [];
  for (const [, specifier] of source.matchAll(/(?:^|[;\n])\s*import\s*["']([^"']+)["']/g)) found.push(specifier);
  const statement = /(?:^|[;\n])\s*(?:import|export)\s+(type\s+)?([^;'"]*?)\s*from\s*["']([^"']+)["']/g;
  for (const [, typeOnly, clause, specifier] of source.matchAll(statement)) {
    if (typeOnly) continue;
    // `import { type A, type B } from` carries no value either.
    const names = /^\{([^}]*)\}$/.exec(clause.trim())?.[1];
    if (names !== undefined && names.trim() !== "" && names.split(",").every((n) => n.trim() === "" || n.trim().startsWith("type "))) continue;
    found.push(specifier);
  }
  return found;
}

function resolveLocal(from: string, specifier: string): string | null {
  const base = path.resolve(path.dirname(from), specifier);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, path.join(base, "index.ts"), path.join(base, "index.tsx")]) {
    if (existsSync(candidate) && /\.tsx?$/.test(candidate)) return candidate;
  }
  return null;
}

/** Every local module and every package reached from `entry` through static imports. */
function staticGraph(entry: string): { modules: Set<string>; packages: Set<string> } {
  const modules = new Set<string>();
  const packages = new Set<string>();
  const visit = (file: string) => {
    if (modules.has(file)) return;
    modules.add(file);
    for (const specifier of staticImportsOf(readFileSync(file, "utf8"))) {
      if (specifier.startsWith(".")) {
        const next = resolveLocal(file, specifier);
        if (next) visit(next);
      } else if (!specifier.startsWith("virtual:")) packages.add(specifier);
    }
  };
  visit(entry);
  return { modules, packages };
}

describe("static imports", () => {
  it.each([
    ['import { a, b } from "./x";', ["./x"]],
    ['import "./theme.css";', ["./theme.css"]],
    ['export { showToast } from "./toastSlot";', ["./toastSlot"]],
    ['export * from "./time";', ["./time"]],
    ['export const label = "./not-a-module";', []],
    ['import type { ReactNode } from "react";', []],
    ['import { type A, type B } from "./types";', []],
    ['import { type A, b } from "./mixed";', ["./mixed"]],
    ['const View = lazy(() => import("./View"));', []],
    ['import React, { useState } from "react";\nimport x from "./y";', ["react", "./y"]],
    ['import {\n  a,\n  b,\n} from "./many";', ["./many"]],
  ])("%s", (source, expected) => {
    expect(staticImportsOf(source)).toEqual(expected);
  });
});

describe("the Main page's first screen", () => {
  const { modules, packages } = staticGraph(path.join(WEB, "main.tsx"));
  const local = [...modules].map((m) => path.relative(WEB, m));

  it("draws the Day board from what it reaches", () => {
    expect(local).toEqual(expect.arrayContaining(["shell/MainRoot.tsx", "shell/DesktopShell.tsx", "stream/StreamView.tsx", "stream/DayBoard.tsx"]));
  });

  it("leaves the animation library to the chunks that animate", () => {
    expect([...packages].filter((p) => /^(motion|framer-motion|motion-dom)(\/|$)/.test(p))).toEqual([]);
  });

  it.each([
    "search/SearchView.tsx",
    "detail/FragmentDetailSheet.tsx",
    "views/settings/SettingsView.tsx",
    "views/login/LoginPage.tsx",
    "shell/compact/CompactLayout.tsx",
    "shell/compact/CompactToast.tsx",
    "views/capture-panel/CapturePanel.tsx",
    "theme/SlidingSheet.tsx",
    "theme/index.ts",
  ])("does not bring in %s", (module) => {
    expect(local).not.toContain(module);
  });
});
