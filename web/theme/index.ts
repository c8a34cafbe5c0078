// The time-of-day theme. Import this once per page root (it brings in the fonts and theme.css);
// the names it offers are listed in README.md.
import "./fonts.css";
import "./theme.css";

export * from "./time";
export { useTimeOfDay } from "./useTimeOfDay";
export { BackgroundLayer } from "./BackgroundLayer";
export { Sky } from "./Sky";
export { Icon, type IconName } from "./icons";
export { EASE_OUT_SOFT, EASE_OVERSHOOT, useReducedMotionCap } from "./motion";
