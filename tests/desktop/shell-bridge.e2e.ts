// The bridge and the pages' confinement in the real shell: delivery to every page, the injected
// config, shared storage, drag regions, and that nothing outside the app origin reaches a native
// listener or is loaded at all.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import path from "node:path";
import {
  makeHome, mapState, sleep, startDesktop, startShell, until, windowPosition, type Desktop, type Shell, type ShellHome,
} from "./shell-harness";

let desktop: Desktop;
let home: ShellHome;
let shell: Shell;
let opened: string;
// A stand-in for the captcha vendor on another loopback origin: its script draws the challenge in
// a frame from its own origin, as the vendor's does.
let vendor: Server;
let captchaScript: string;
const vendorRequests: string[] = [];
const VENDOR_SCRIPT = `window.TencentCaptcha = function (appId, done) {
  this.show = function () {
    const frame = document.createElement("iframe");
    frame.src = VENDOR + "/challenge?aid=" + encodeURIComponent(appId);
    document.body.append(frame);
    window.addEventListener("message", (e) => { if (e.origin === VENDOR) done(e.data); });
  };
};`;

beforeAll(async () => {
  desktop = await startDesktop();
  home = makeHome();
  // A stand-in for the user's browser: the desktop's default handler for web links.
  opened = path.join(home.root, "opened.txt");
  const browser = path.join(home.root, "browser.sh");
  // It also notes whether the settings the shell makes for its own web processes reached it.
  writeFileSync(
    browser,
    `#!/bin/sh\nprintf '%s\\n' "\${JSC_forceMiniVMMode-unset} \${MALLOC_MMAP_THRESHOLD_-unset} \${MALLOC_TRIM_THRESHOLD_-unset}" > '${opened}.env'\nprintf '%s\\n' "$1" >> '${opened}'\n`,
  );
  chmodSync(browser, 0o755);
  mkdirSync(path.join(home.env.XDG_DATA_HOME, "applications"), { recursive: true });
  writeFileSync(
    path.join(home.env.XDG_DATA_HOME, "applications/test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${browser} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  );
  writeFileSync(
    path.join(home.env.XDG_CONFIG_HOME, "mimeapps.list"),
    `[Default Applications]\nx-scheme-handler/http=test-browser.desktop\nx-scheme-handler/https=test-browser.desktop\n`,
  );
  vendor = createServer((req, res) => {
    vendorRequests.push(req.url ?? "");
    const origin = `http://127.0.0.1:${(vendor.address() as { port: number }).port}`;
    if (req.url === "/captcha.js") {
      res.setHeader("content-type", "text/javascript");
      return res.end(`const VENDOR = ${JSON.stringify(origin)};\n${VENDOR_SCRIPT}`);
    }
    res.setHeader("content-type", "text/html");
    res.end(`<script>parent.postMessage({ ret: 0, ticket: "t-1", randstr: "r-1" }, "*");</script>`);
  });
  await new Promise<void>((resolve) => vendor.listen(0, "127.0.0.1", resolve));
  captchaScript = `http://127.0.0.1:${(vendor.address() as { port: number }).port}/captcha.js`;
  shell = await startShell(desktop, home, { ZORV_SERVICE_URL: "http://127.0.0.1:9/", ZORV_CAPTCHA_SCRIPT_URL: captchaScript });
});

afterAll(async () => {
  await shell?.stop();
  vendor?.close();
  await desktop?.stop();
});

const outside = () => `http://127.0.0.1:${shell.hook.port}`;

describe("bridge", () => {
  it("injects the config and delivers every event to both pages, the sender included", async () => {
    expect(await shell.eval("main", `return window.__ZORV_CONFIG__;`)).toEqual({ serviceUrl: "http://127.0.0.1:9", captchaScriptUrl: captchaScript });
    expect(await shell.eval("capture", `return window.__ZORV_CONFIG__;`)).toEqual({ serviceUrl: "http://127.0.0.1:9", captchaScriptUrl: captchaScript });

    const setup = `
      window.__pings = [];
      window.__stopPing = await window.__ZORV_BRIDGE__.listen("zorv:test-ping", (e) => window.__pings.push(e.payload));
      return typeof window.__stopPing;`;
    expect(await shell.eval("main", setup)).toBe("function");
    expect(await shell.eval("capture", setup)).toBe("function");
    await shell.eval("main", `await window.__ZORV_BRIDGE__.emit("zorv:test-ping", { n: 1, text: "速记 \\u2028 </script>" });`);
    await shell.eval("capture", `await window.__ZORV_BRIDGE__.emit("zorv:test-ping");`);
    const expected = [{ n: 1, text: "速记 \u2028 </script>" }, null];
    await until("both pings on both pages", async () => (await shell.eval<unknown[]>("capture", `return window.__pings;`)).length === 2);
    expect(await shell.eval("main", `return window.__pings;`)).toEqual(expected);
    expect(await shell.eval("capture", `return window.__pings;`)).toEqual(expected);

    // After unlistening, nothing more arrives.
    await shell.eval("main", `window.__stopPing();`);
    await shell.eval("capture", `await window.__ZORV_BRIDGE__.emit("zorv:test-ping", 3);`);
    await until("the third ping on the Capture page", async () => (await shell.eval<unknown[]>("capture", `return window.__pings;`)).length === 3);
    expect(await shell.eval("main", `return window.__pings.length;`)).toBe(2);
  });

  it("refuses bad names and payloads it cannot carry", async () => {
    const outcome = await shell.eval<string[]>("main", `
      const out = [];
      for (const name of ["bad name", "zorv:a.b", "", 42]) {
        try { await window.__ZORV_BRIDGE__.emit(name, 1); out.push("sent"); } catch { out.push("refused"); }
      }
      const cyclic = {}; cyclic.self = cyclic;
      try { await window.__ZORV_BRIDGE__.emit("zorv:test-ping", cyclic); out.push("sent"); } catch { out.push("refused"); }
      try { await window.__ZORV_BRIDGE__.listen("zorv:test-ping", "not a function"); out.push("listening"); } catch { out.push("refused"); }
      return out;`);
    expect(outcome).toEqual(["refused", "refused", "refused", "refused", "refused", "refused"]);
  });

  it("shares localStorage between the pages and keeps it across restarts", async () => {
    await shell.eval("main", `localStorage.setItem("shell-test", "kept");`);
    expect(await shell.eval("capture", `return localStorage.getItem("shell-test");`)).toBe("kept");
  });
});

describe("confinement", () => {
  it("offers no native handler to page scripts or to frames of other origins", async () => {
    const before = shell.log().length;
    const result = await shell.eval<Record<string, unknown>>("main", `
      const probe = \`<script>
        const r = { bridge: typeof window.__ZORV_BRIDGE__, config: typeof window.__ZORV_CONFIG__,
                    handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.mirelle) };
        const emit = JSON.stringify({ kind: "emit", name: "zorv:hotkey-changed", payload: JSON.stringify("Ctrl+Alt+J") });
        try { parent.__ZORV_BRIDGE__.emit("zorv:hotkey-changed", "Ctrl+Alt+J"); r.parentBridge = "reached"; } catch { r.parentBridge = "blocked"; }
        try { parent.document.dispatchEvent(new CustomEvent("mirelle-bridge-out", { detail: emit })); r.parentDom = "reached"; } catch { r.parentDom = "blocked"; }
        try { window.webkit.messageHandlers.mirelle.postMessage(emit); r.direct = "reached"; } catch { r.direct = "blocked"; }
        parent.postMessage(Object.assign({ from: FROM }, r), "*");
      <\\/script>\`;
      const messages = [];
      window.addEventListener("message", (e) => messages.push(e.data));
      const frame = (setup) => { const f = document.createElement("iframe"); setup(f); document.body.append(f); };
      frame((f) => { f.setAttribute("sandbox", "allow-scripts"); f.srcdoc = probe.replace("FROM", '"sandboxed"'); });
      frame((f) => { f.src = "data:text/html," + encodeURIComponent(probe.replace("FROM", '"data"')); });
      frame((f) => { f.src = "${outside()}/framed"; });
      const ownHandler = typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.mirelle);
      await new Promise((r) => setTimeout(r, 2500));
      return { messages, ownHandler };`);

    // The page world itself has no handle on the native side; only the shell's own relay has.
    expect(result.ownHandler).toBe("undefined");
    // An opaque-origin frame runs, but reaches neither the bridge nor the handler.
    expect(result.messages).toEqual([
      { from: "sandboxed", bridge: "undefined", config: "undefined", handler: "undefined", parentBridge: "blocked", parentDom: "blocked", direct: "blocked" },
    ]);
    // data: and http: frames are never loaded at all.
    expect(shell.hook.requests).toEqual([]);
    await sleep(500);
    expect(shell.log().slice(before).filter((l) => l.includes("Ctrl+Alt+J"))).toEqual([]);
  });

  it("shows the captcha vendor's challenge frame from the configured script's origin, and only in a frame", async () => {
    const answer = await shell.eval<unknown>("main", `
      const script = document.createElement("script");
      script.src = window.__ZORV_CONFIG__.captchaScriptUrl;
      await new Promise((resolve, reject) => { script.onload = resolve; script.onerror = reject; document.head.append(script); });
      return await new Promise((resolve) => {
        new window.TencentCaptcha("app-test", resolve).show();
        setTimeout(() => resolve("no answer from the challenge frame"), 8000);
      });`);
    expect(answer).toEqual({ ret: 0, ticket: "t-1", randstr: "r-1" });
    expect(vendorRequests).toEqual(["/captcha.js", "/challenge?aid=app-test"]);

    // The window itself never shows a page from there (the vendor may see the request, never
    // the window).
    await shell.eval("main", `window.__marker = "still here"; location.href = window.__ZORV_CONFIG__.captchaScriptUrl.replace("captcha.js", "top");`);
    await sleep(1000);
    expect(await shell.eval("main", `return [location.href, window.__marker];`)).toEqual(["mirelle://app/index.html", "still here"]);
  });

  it("refuses navigation away from the app origin", async () => {
    await shell.eval("main", `window.__marker = "still here";`);
    for (const target of [`"data:text/html,<p>elsewhere</p>"`, `"${outside()}/navigated"`, `"file:///etc/hostname"`, `"mirelle://other/index.html"`]) {
      await shell.eval("main", `location.href = ${target};`);
      await sleep(800);
      expect(await shell.eval("main", `return [location.href, window.__marker];`)).toEqual(["mirelle://app/index.html", "still here"]);
    }
    await shell.eval("main", `window.open("${outside()}/popup"); window.open("data:text/html,x");`);
    await sleep(800);
    expect(shell.hook.requests).toEqual([]);
    // Scripted navigation never reaches the user's browser either.
    expect(existsSync(opened)).toBe(false);
  });

  it("opens a web link the user clicks in the user's browser", async () => {
    const link = `${outside()}/clicked?from=shell`;
    await shell.eval("main", `
      const a = document.createElement("a");
      a.href = ${JSON.stringify(link)};
      a.textContent = "link";
      a.style.cssText = "position:fixed;inset:0;display:block;z-index:2147483647;background:#fff";
      document.body.append(a);`);
    const { main } = await shell.windows();
    await desktop.x("xdotool", "windowactivate", "--sync", String(main));
    await desktop.x("xdotool", "mousemove", "--window", String(main), "300", "300", "click", "1");
    await until("the link in the browser", () => existsSync(opened) && readFileSync(opened, "utf8").includes(link));
    expect(readFileSync(opened, "utf8").trim()).toBe(link);
    expect(readFileSync(`${opened}.env`, "utf8").trim()).toBe("unset unset unset");
    expect(await shell.eval("main", `document.querySelector("a[href*=clicked]").remove(); return location.href;`)).toBe("mirelle://app/index.html");
    expect(shell.hook.requests).toEqual([]);
  });

  it("moves the Capture window from a drag region, but not from a no-drag child", async () => {
    const { capture } = await shell.windows();
    await desktop.x("xdotool", "key", "super+shift+space");
    await until("Capture shown", async () => (await mapState(desktop, capture)) === "IsViewable");
    await shell.eval("capture", `
      const region = document.createElement("div");
      region.setAttribute("data-zorv-drag-region", "deep");
      region.style.cssText = "position:fixed;inset:0;z-index:2147483647;background:#eee";
      region.innerHTML = '<span style="position:absolute;left:20px;top:20px;width:100px;height:60px">inside</span>' +
        '<input data-zorv-no-drag style="position:absolute;left:300px;top:20px;width:200px;height:60px">';
      document.body.append(region);`);
    const start = await windowPosition(desktop, capture);
    const drag = async (x: number, y: number) => {
      await desktop.x("xdotool", "mousemove", "--window", String(capture), String(x), String(y), "mousedown", "1");
      for (let i = 1; i <= 5; i++) await desktop.x("xdotool", "mousemove_relative", "--", "12", "8");
      await desktop.x("xdotool", "mouseup", "1");
      await sleep(500);
    };
    await drag(350, 50);  // on the no-drag field
    expect(await windowPosition(desktop, capture)).toEqual(start);
    await drag(60, 50);  // on a child of the deep region
    await until("the window moved", async () => {
      const now = await windowPosition(desktop, capture);
      return now.x !== start.x || now.y !== start.y;
    });
    await desktop.x("xdotool", "key", "super+shift+space");
    await until("Capture hidden", async () => (await mapState(desktop, capture)) !== "IsViewable");
  });

  it("keeps localStorage after a restart", async () => {
    await shell.stop();
    shell = await startShell(desktop, home);
    expect(await shell.eval("main", `return localStorage.getItem("shell-test");`)).toBe("kept");
  });
});
