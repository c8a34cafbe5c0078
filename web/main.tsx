import type { ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { CapturePage } from "./capture/CapturePage";
import { MainRoot } from "./shell/MainRoot";
import { bootMain, bootShared, isCapturePage } from "./core/boot";

bootShared();

const root = createRoot(document.getElementById("root")!);
const draw = (page: ReactNode) => {
  root.render(page);
  document.getElementById("boot")?.remove();
};

if (isCapturePage(location.search)) draw(<CapturePage />);
else void bootMain(() => draw(<MainRoot />));
