// What both pages (main.tsx, capture.ts) do before they draw, and once they have drawn.
import { bootShared } from "./core/boot";
import { env } from "./core/env";
import "./theme/theme.css";
import { applyPlatformFaces } from "./theme/platformFaces";
import { declareSerifSubsetsAsNeeded } from "./theme/serifGlyphs";

let serifOnceDrawn = false;

export interface StartOptions {
  /**
   * Declare the serif face's subsets only once the first frame is on screen. Faces declared while
   * the first frame is being made invalidate the style of the whole page and cost that frame a
   * second style and layout pass (about 10 ms on the Main page), for faces that could not be drawn
   * in it anyway: they swap in once loaded, declared early or not. Nor do the glyphs of the start-up
   * notice, gone with the first drawing, fetch faces of their own.
   */
  serifAfterFirstFrame?: boolean;
}

/** Starts the page; call before its first drawing. */
export function startPage({ serifAfterFirstFrame = false }: StartOptions = {}): void {
  bootShared();
  applyPlatformFaces();
  serifOnceDrawn = serifAfterFirstFrame;
  if (!serifAfterFirstFrame) declareSerifSubsetsAsNeeded();
}

/** The page is drawn: the start-up notice and the boot palette give way to it. */
export function pageDrawn(): void {
  document.getElementById("boot")?.remove();
  document.documentElement.removeAttribute("data-boot-sky");
  if (serifOnceDrawn) {
    serifOnceDrawn = false;
    env.afterNextFrame(() => declareSerifSubsetsAsNeeded());
  }
}
