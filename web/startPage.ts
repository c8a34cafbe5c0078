// What both pages (main.tsx, capture.ts) do before they draw, and once they have drawn.
import { bootShared } from "./core/boot";
import "./theme/theme.css";
import { applyPlatformFaces } from "./theme/platformFaces";
import { declareSerifSubsetsAsNeeded } from "./theme/serifGlyphs";

/** Starts the page; call before its first drawing. */
export function startPage(): void {
  bootShared();
  applyPlatformFaces();
  declareSerifSubsetsAsNeeded();
}

/** The page is drawn: the start-up notice and the boot palette give way to it. */
export function pageDrawn(): void {
  document.getElementById("boot")?.remove();
  document.documentElement.removeAttribute("data-boot-sky");
}
