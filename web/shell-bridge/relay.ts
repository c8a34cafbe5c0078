// The relay world's half of the shell's bridge: it alone reaches the native message handler, and
// passes on what the page world sends. It holds no state and trusts nothing but the shape.

import { BridgeChannel } from "../core/events";

export function installRelay(doc: Document, post: (text: string) => void): void {
  doc.addEventListener(BridgeChannel.toShell, (event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    if (typeof detail === "string") post(detail);
  });
}
