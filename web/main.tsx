import { bootMain } from "./core/boot";
import { hasBridge } from "./core/bridge";
import { loadDictionary } from "./core/pinyin";
import { MainRoot, preloadViews } from "./shell/MainRoot";
import { registerAppWorker } from "./pwa/register";
import { takeShareLaunch } from "./pwa/shareLaunch";
import { showToast } from "./shell/compact/toastSlot";
import { UpdateLine } from "./pwa/UpdateLine";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import type { ReactNode } from "react";
import { pageDrawn, startPage } from "./startPage";

startPage({ serifAfterFirstFrame: true });
const root = createRoot(document.getElementById("root")!);
// Rendered synchronously so the page's listeners (the in-page capture, the bridge's) exist by
// the time the boot notice goes away; anything that waits for that notice can rely on them.
const draw = (page: ReactNode) => {
  flushSync(() => root.render(page));
  pageDrawn();
};

// The Main page's frame and stream are in the entry chunk: as a chunk of their own they were asked
// for only once the entry had run, and the shell, busy starting, often served them 300 ms later.
// The other views come in chunks of their own. (The Capture page has its own code, capture.ts,
// which page.ts loads instead of this for the Capture window's address.)
//
// The shell serves every chunk from itself. The browser version fetches them from the service that
// served the page, so it draws once it holds every view's chunk, as a page in one piece would, and
// loads the search's dictionary once the first board is drawn.
const browser = !hasBridge();
const ready = browser ? preloadViews() : Promise.resolve();
void bootMain(() =>
  ready.then(() =>
    draw(
      <>
        <MainRoot />
        <UpdateLine />
      </>,
    ),
  ),
).then(() => {
  // Opened by another app's share: the views exist now, so the line can be offered or taken.
  if (browser)
    takeShareLaunch({
      href: location.href,
      replaceAddress: (path) => history.replaceState(history.state, "", path),
      captured: () => showToast("已收下分享的内容"),
    });
  if (browser) requestAnimationFrame(() => setTimeout(() => void loadDictionary().catch(() => undefined)));
});

// The browser version keeps its page and code for offline starts (none of this in the shell).
registerAppWorker();
