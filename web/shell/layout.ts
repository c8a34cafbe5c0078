// What the Main page root shows: the Login page, the Compact layout or the Desktop shell, and
// whether the in-page Capture panel stands in for a Capture window.
import { useSyncExternalStore } from "react";

/** The widest window that still gets the Compact layout. */
export const COMPACT_MAX_WIDTH = 767;

export interface LayoutInputs {
  width: number;
  /** The native bridge is present (the page runs inside the desktop shell). */
  bridge: boolean;
  userAgent: string;
  signedIn: boolean;
}

export interface LayoutChoice {
  frame: "login" | "compact" | "desktop";
  capturePanel: boolean;
}

export function isAndroid(userAgent: string): boolean {
  return /android/i.test(userAgent);
}

export function chooseLayout({ width, bridge, userAgent, signedIn }: LayoutInputs): LayoutChoice {
  if (!signedIn) return { frame: "login", capturePanel: false };
  if (width <= COMPACT_MAX_WIDTH) return { frame: "compact", capturePanel: false };
  return { frame: "desktop", capturePanel: !bridge || isAndroid(userAgent) };
}

function subscribeResize(listener: () => void): () => void {
  window.addEventListener("resize", listener);
  return () => window.removeEventListener("resize", listener);
}

/** The window's width, re-read on every resize. */
export function useWindowWidth(): number {
  return useSyncExternalStore(subscribeResize, () => window.innerWidth);
}
