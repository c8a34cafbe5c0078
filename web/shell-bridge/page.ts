// Entry of the page world's script. The shell injects it into the top frame of its own pages
// and calls `start` with the app origin; anywhere else it does nothing.

import { installPageBridge } from "./pageBridge";

export function start(appOrigin: string): void {
  if (location.origin !== appOrigin || window.top !== window) return;
  installPageBridge(window);
}
