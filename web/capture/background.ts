// The time-of-day background under the Capture card, and the palette it switches: the same nodes,
// custom properties and attributes the Main page's background layer draws, kept by the clock.
import { backgroundColors, bucketOf, skyAttrOf, type Bucket } from "../theme/time";

const MINUTE = 60_000;

/** Draws the background into `scope` (first child) and keeps `scope`'s and the document's
 *  `data-sky` with the hour; answers the operation that stops the clock and clears the document's. */
export function mountBackground(scope: HTMLElement, now: () => Date = () => new Date()): () => void {
  const layer = document.createElement("div");
  layer.className = "zorv-bg";
  layer.setAttribute("aria-hidden", "true");
  const grain = document.createElement("div");
  grain.className = "grain";
  layer.append(grain);
  scope.prepend(layer);

  let shown: Bucket | null = null;
  const follow = () => {
    const bucket = bucketOf(now().getHours());
    if (bucket === shown) return;
    shown = bucket;
    const colors = backgroundColors(bucket);
    layer.style.setProperty("--bg-base", colors.base);
    layer.style.setProperty("--bg-highlight", colors.highlight);
    layer.style.setProperty("--grain-opacity", String(colors.grain));
    layer.dataset.bucket = bucket;
    const sky = skyAttrOf(bucket);
    for (const el of [scope, document.documentElement]) {
      if (sky) el.setAttribute("data-sky", sky);
      else el.removeAttribute("data-sky");
    }
  };
  follow();
  const clock = setInterval(follow, MINUTE);
  return () => {
    clearInterval(clock);
    document.documentElement.removeAttribute("data-sky");
  };
}
