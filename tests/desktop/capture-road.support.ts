// The capture road's desktop: the local service with a signed-in account, and the real shell under
// Xvfb and openbox (through the shared shell harness) with that account in its web storage, while
// another X client holds the focus.
import { signIn, startService, type RunningService } from "../support/service";
import { makeHome, mapState, startDesktop, startPeer, startShell, until, type Desktop, type Shell } from "./shell-harness";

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
  other: { window: number; focus(): Promise<void> };
  capture: number;
  xdotool(...args: string[]): Promise<string>;
  /** Hotkey from the other client; resolves once the Capture window has the focus. */
  showCapture(): Promise<void>;
  /** Hotkey from the other client, type the line, Enter; waits for the window to hide and the focus to return. */
  captureFromOtherClient(line: string): Promise<void>;
  fragmentsWith(match: (content: string) => boolean): Promise<Fragment[]>;
  stop(): Promise<void>;
}

export async function startCaptureRoad(): Promise<CaptureRoad> {
  const service = await startService();
  const account = await signIn(service);
  const desktop = await startDesktop();
  const shellEnv = { ZORV_SERVICE_URL: service.url };
  const shell = await startShell(desktop, makeHome(), shellEnv);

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
  const peer = await startPeer(desktop, "other-client");
  const other = {
    window: peer.window,
    async focus() {
      await xdotool("windowactivate", "--sync", String(peer.window));
      await until("focus on the other client", async () => (await desktop.activeWindow()) === peer.window);
    },
  };
  const { capture } = await shell.windows();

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
      // The page selects its field 80 ms after it is shown.
      await new Promise((r) => setTimeout(r, 400));
      await xdotool("type", "--delay", "30", line);
      await xdotool("key", "Return");
      await until("focus back on the other client", async () => (await desktop.activeWindow()) === peer.window);
      await until("the Capture window to hide", async () => (await mapState(desktop, capture)) !== "IsViewable");
    },
    async fragmentsWith(match) {
      const res = await fetch(`${service.url}/api/fragments?limit=2000`, { headers: { authorization: `Bearer ${account.token}` } });
      if (!res.ok) throw new Error(`GET /api/fragments: ${res.status}`);
      return ((await res.json()) as Fragment[]).filter((f) => match(f.content));
    },
    async stop() {
      await peer.stop();
      await shell.stop();
      await desktop.stop();
      await service.stop();
    },
  };
  return road;
}
