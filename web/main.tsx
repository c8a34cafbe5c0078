import type { ReactNode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { CapturePage } from "./capture/CapturePage";
import { bootMain, bootShared, isCapturePage } from "./core/boot";

bootShared();

const root = createRoot(document.getElementById("root")!);
// Rendered synchronously so the page's listeners (the in-page capture among them) exist by the
// time the boot notice goes away; anything that waits for that notice can rely on them.
const draw = (page: ReactNode) => {
  flushSync(() => root.render(page));
  document.getElementById("boot")?.remove();
};

// The Capture page is drawn at once, as the page starts; the Main page's views come in a chunk of
// their own, so the Capture page never parses them.
if (isCapturePage(location.search)) {
  draw(<CapturePage />);
} else {
  const main = import("./shell/MainRoot");
  void bootMain(() => main.then(({ MainRoot }) => draw(<MainRoot />)));
}
