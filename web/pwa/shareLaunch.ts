// What the Main page does when it was opened by a share: the address goes back to the start page
// (a reload must not take the same share twice) and the line is captured or offered.
import { enqueueCapture } from "../core/outbox";
import { SHARE_ACTION } from "./manifest";
import { offerPrefill, SHARE_CHANNEL, shareGoesDirect, sharedLineAt } from "./share";

export interface ShareLaunchPort {
  href: string;
  replaceAddress(path: string): void;
  captured(line: string): void;
}

export function takeShareLaunch(port: ShareLaunchPort): void {
  let line: string | null;
  try {
    line = sharedLineAt(port.href);
  } catch {
    return;
  }
  if (new URL(port.href).pathname === SHARE_ACTION) port.replaceAddress("/");
  if (!line) return;
  if (shareGoesDirect()) {
    enqueueCapture(line, SHARE_CHANNEL);
    port.captured(line);
  } else offerPrefill(line);
}
