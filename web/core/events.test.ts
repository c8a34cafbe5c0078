// @vitest-environment node
// The catalogue and the desktop shell must name the same bridge events: a name only one side
// knows is an event nobody hears.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { BridgeChannel, BridgeEvent, PageEvent } from "./events";

const nativeDir = fileURLToPath(new URL("../../native", import.meta.url));

function shellSources(dir: string): string[] {
  const out: string[] = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) {
      if (entry.name !== "tests") out.push(...shellSources(path));
    } else if (/\.(cpp|h)$/.test(entry.name)) out.push(path);
  }
  return out;
}

const namedByShell = new Set(
  shellSources(nativeDir).flatMap((file) => [...readFileSync(file, "utf8").matchAll(/"(zorv:[a-z-]+)"/g)].map((m) => m[1])),
);
// The in-page Capture panel answers a toggle that only a shell without a Capture window would send.
const PAGE_SIDE_ONLY = new Set<string>([BridgeEvent.toggleCapture]);

describe("the event catalogue", () => {
  it("holds every bridge event the shell sends or listens for", () => {
    const catalogue = new Set<string>(Object.values(BridgeEvent));
    expect([...namedByShell].filter((name) => !catalogue.has(name))).toEqual([]);
  });

  it("names no bridge event the shell does not know", () => {
    const unknown = Object.values(BridgeEvent).filter((name) => !namedByShell.has(name) && !PAGE_SIDE_ONLY.has(name));
    expect(unknown).toEqual([]);
  });

  it("keeps every name once, bridge and page events apart except the stored hotkey's notice", () => {
    const bridge = Object.values(BridgeEvent);
    const page = Object.values(PageEvent);
    expect(new Set(bridge).size).toBe(bridge.length);
    expect(new Set(page).size).toBe(page.length);
    expect(bridge.filter((name) => (page as readonly string[]).includes(name))).toEqual([PageEvent.hotkeyChanged]);
  });

  it("carries the shell's messages into the page under the name the shell dispatches", () => {
    const scripts = readFileSync(join(nativeDir, "platform/gtk/page_scripts.h"), "utf8");
    expect(scripts).toContain(`kToPageChannel = "${BridgeChannel.toPage}"`);
  });
});
