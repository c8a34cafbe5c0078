// The time-of-day theme. Import this once per page root (it brings in theme.css; the serif face's
// subsets come as the page's text needs them, declareSerifSubsetsAsNeeded); the names it offers
// are listed in README.md.
import "./theme.css";

export * from "./time";
export { useTimeOfDay } from "./useTimeOfDay";
export { BackgroundLayer } from "./BackgroundLayer";
export { Sky } from "./Sky";
export { Icon, type IconName } from "./icons";
export { EASE_OUT_SOFT, EASE_OVERSHOOT, useReducedMotionCap } from "./motion";
export { declareSerifSubsetsAsNeeded, SERIF_FAMILY } from "./serifGlyphs";
export { applyPlatformFaces } from "./platformFaces";
export { isComposing, useEscape } from "./keys";
export { SlidingSheet, type SheetPose } from "./SlidingSheet";
