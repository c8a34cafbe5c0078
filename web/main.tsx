import type { ReactNode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { CapturePage } from "./capture/CapturePage";
import { MainRoot } from "./shell/MainRoot";
import { bootMain, bootShared, isCapturePage } from "./core/boot";

bootShared();

const root = createRoot(document.getElementById("root")!);
// Rendered synchronously so the page's listeners (the in-page capture among them) exist by the
// time the boot notice goes away; anything that waits for that notice can rely on them.
const draw = (page: ReactNode) => {
  flushSync(() => root.render(page));
  document.getElementById("boot")?.remove();
};

if (isCapturePage(location.search)) draw(<CapturePage />);
else void bootMain(() => draw(<MainRoot />));
