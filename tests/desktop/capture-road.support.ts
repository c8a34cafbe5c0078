// The capture road's desktop: the local service with a signed-in account, and the real shell under
// Xvfb and openbox (through the shared shell harness) with that account in its web storage, while
// another X client holds the focus.
import { signIn, startService, type RunningService } from "../support/service";
import { makeHome, mapState, startDesktop, startKeyPeer, startPeer, startShell, until, type Desktop, type Shell } from "./shell-harness";

export { until };

export interface Fragment {
  id: string;
  content: string;
  channel: string;
}

export interface CaptureRoad {
  service: RunningService;
  desktop: Desktop;
  shell: Shell;
  /** The X client that has the focus before each hotkey press. */
  other: { window: number; focus(): Promise<void>; typed(): string; report(): string };
  capture: number;
  xdotool(...args: string[]): Promise<string>;
  /** Hotkey from the other client; resolves once the Capture window has the focus. */
  showCapture(): Promise<void>;
  /** Hotkey from the other client, type the line, Enter; waits for the window to hide and the focus to return. */
  captureFromOtherClient(line: string): Promise<void>;
  fragmentsWith(match: (content: string) => boolean): Promise<Fragment[]>;
  stop(): Promise<void>;
}

export interface RoadOptions {
  /** The other client records what is typed into it (xev) instead of ignoring keys (xmessage). */
  keyPeer?: boolean;
  /** Extra environment for the shell. */
  shellEnv?: Record<string, string>;
}

export async function startCaptureRoad(options: RoadOptions = {}): Promise<CaptureRoad> {
  // What has started so far, stopped in reverse order when a later step fails.
  const started: Array<() => Promise<void>> = [];
  const stopAll = async () => {
    for (const stop of started.reverse()) await stop().catch(() => {});
  };
  try {
    return await setUp(started, stopAll, options);
  } catch (error) {
    await stopAll();
    throw error;
  }
}

async function setUp(started: Array<() => Promise<void>>, stopAll: () => Promise<void>, options: RoadOptions): Promise<CaptureRoad> {
  const service = await startService();
  started.push(() => service.stop());
  const account = await signIn(service);
  const desktop = await startDesktop();
  started.push(() => desktop.stop());
  const shellEnv = { ZORV_SERVICE_URL: service.url, ...options.shellEnv };
  const shell = await startShell(desktop, makeHome(), shellEnv);
  started.push(() => shell.stop());

  // Signed in as the login page leaves it: token and account label in the shared web storage.
  // The reloaded Main page then boots signed in, pulls, and caches under the account's label;
  // by then its `zorv:captured` listener is in place.
  await shell.eval(
    "main",
    `localStorage.setItem("zorv.token", ${JSON.stringify(account.token)});
     localStorage.setItem("zorv.email", ${JSON.stringify(account.email)});
     setTimeout(() => location.reload(), 50);`,
  );
  const cacheKey = JSON.stringify(`zorv.cache.v1:${account.email}`);
  await until("the signed-in Main page's first pull", () => shell.eval<boolean>("main", `return localStorage.getItem(${cacheKey}) !== null;`), 45_000);

  const xdotool = async (...args: string[]) => (await desktop.x("xdotool", ...args)).trim();
  const peer = options.keyPeer
    ? await startKeyPeer(desktop, "other-client")
    : { ...(await startPeer(desktop, "other-client")), typed: () => "", report: () => "" };
  started.push(() => peer.stop());
  const other = {
    window: peer.window,
    typed: peer.typed,
    report: peer.report,
    async focus() {
      await xdotool("windowactivate", "--sync", String(peer.window));
      await until("focus on the other client", async () => (await desktop.activeWindow()) === peer.window);
    },
  };
  const { capture } = await shell.windows();

  // xdotool types a character outside the keymap by remapping a spare key code for a moment;
  // when the shell reads the press after the mapping moved on, the character is lost or wrong.
  // So each character is checked in the field and typed again after such a slip.
  const fieldValue = () => shell.eval<string>("capture", `return document.querySelector("input").value;`);
  const typeInto = async (line: string) => {
    let typed = "";
    for (const char of line) {
      for (let attempt = 1; ; attempt++) {
        await xdotool("type", char);
        const value = await until("the field to change", async () => {
          const v = await fieldValue();
          return v !== typed ? v : undefined;
        }, 1_500).catch(() => typed);
        if (value === typed + char) break;
        if (attempt === 5) throw new Error(`could not type ${JSON.stringify(char)}: the field holds ${JSON.stringify(value)}`);
        for (let v = value; v.length > typed.length; v = await fieldValue()) await xdotool("key", "BackSpace");
      }
      typed += char;
    }
  };

  const road: CaptureRoad = {
    service,
    desktop,
    shell,
    other,
    capture,
    xdotool,
    async showCapture() {
      await other.focus();
      await xdotool("key", "super+shift+space");
      await until("the Capture window to take the focus", async () => (await desktop.activeWindow()) === capture);
    },
    async captureFromOtherClient(line) {
      await road.showCapture();
      // The page focuses and selects its field 80 ms after it is shown; keys before that are lost.
      await until("the Capture field to have the keyboard", () =>
        shell.eval<boolean>("capture", `return document.hasFocus() && document.activeElement === document.querySelector("input");`),
      );
      await new Promise((r) => setTimeout(r, 300));
      await typeInto(line);
      await xdotool("key", "Return");
      await until("focus back on the other client", async () => (await desktop.activeWindow()) === peer.window);
      await until("the Capture window to hide", async () => (await mapState(desktop, capture)) !== "IsViewable");
    },
    async fragmentsWith(match) {
      const res = await fetch(`${service.url}/api/fragments?limit=2000`, { headers: { authorization: `Bearer ${account.token}` } });
      if (!res.ok) throw new Error(`GET /api/fragments: ${res.status}`);
      return ((await res.json()) as Fragment[]).filter((f) => match(f.content));
    },
    stop: stopAll,
  };
  return road;
}
