// What both pages (main.tsx, capture.tsx) do before their first render, and how they draw.
import type { ReactNode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { bootShared } from "./core/boot";
import { applyPlatformFaces, declareSerifSubsetsAsNeeded } from "./theme";

/** Starts the page and answers how to draw it. */
export function startPage(): (page: ReactNode) => void {
  bootShared();
  applyPlatformFaces();
  declareSerifSubsetsAsNeeded();
  const root = createRoot(document.getElementById("root")!);
  // Rendered synchronously so the page's listeners (the in-page capture, the bridge's) exist by
  // the time the boot notice goes away; anything that waits for that notice can rely on them.
  return (page) => {
    flushSync(() => root.render(page));
    document.getElementById("boot")?.remove();
    document.documentElement.removeAttribute("data-boot-sky");
  };
}
