// Entry of the relay world's script. The shell injects it into its isolated script world and
// calls `start` with the app origin and the name of its message handler.

import { installRelay } from "./relay";

interface WebKitHandlers {
  webkit?: { messageHandlers?: Record<string, { postMessage(text: string): void } | undefined> };
}

export function start(appOrigin: string, handlerName: string): void {
  if (location.origin !== appOrigin || window.top !== window) return;
  // Looked up at each message: WebKit may put the handler in place after this script ran.
  installRelay(document, (text) => (window as unknown as WebKitHandlers).webkit?.messageHandlers?.[handlerName]?.postMessage(text));
}
