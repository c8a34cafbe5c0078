import { useEffect, type CSSProperties } from "react";
import { backgroundColors, skyAttrOf } from "./time";
import { useTimeOfDay } from "./useTimeOfDay";

/**
 * The time-of-day background under a page: two soft glows over the base colour, and the grain.
 * It also owns the document root's `data-sky`, which switches the main palette.
 * Drawn once by each page root.
 */
export function BackgroundLayer() {
  const { bucket } = useTimeOfDay();
  const sky = skyAttrOf(bucket);

  useEffect(() => {
    const root = document.documentElement;
    if (sky) root.setAttribute("data-sky", sky);
    else root.removeAttribute("data-sky");
  }, [sky]);
  useEffect(() => () => document.documentElement.removeAttribute("data-sky"), []);

  const colors = backgroundColors(bucket);
  const style = {
    "--bg-base": colors.base,
    "--bg-highlight": colors.highlight,
    "--grain-opacity": colors.grain,
  } as CSSProperties;
  return (
    <div className="zorv-bg" style={style} aria-hidden="true" data-bucket={bucket}>
      <div className="grain" />
    </div>
  );
}
