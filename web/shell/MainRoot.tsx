// The root of the Main page: the Login page until a token is stored, then the Compact layout in
// windows narrower than 768 px and the Desktop shell otherwise, switching live as the width
// crosses the line. Without a Capture window (no native bridge, or Android) the Desktop shell
// gets the in-page Capture panel. The root also routes in-page captures to the Outbox and tells
// the shell which hotkey to register.
import { useCallback, useEffect, useState } from "react";
import { getToken } from "../core/api";
import { hasBridge } from "../core/bridge";
import { env, onPageEvent } from "../core/env";
import { enqueueCapture } from "../core/outbox";
import { CapturePanel } from "../views/capture-panel/CapturePanel";
import { LoginPage } from "../views/login/LoginPage";
import { OutboxLayer } from "../views/outbox/OutboxView";
import { ToastProvider } from "../views/toast/Toast";
import { CompactLayout } from "./compact/CompactLayout";
import { DesktopShell } from "./DesktopShell";
import { useHotkeyForwarding } from "./hotkeyForwarding";
import { chooseLayout, useWindowWidth } from "./layout";
import type { ScreenId } from "./screens";

export const CAPTURE_EVENT = "zorv:capture";

export function MainRoot() {
  const [signedIn, setSignedIn] = useState(() => Boolean(getToken()));
  const [screen, setScreen] = useState<ScreenId>("stream");
  const [openFragment, setOpenFragment] = useState<string | null>(null);
  const width = useWindowWidth();

  useHotkeyForwarding();
  useEffect(() => onPageEvent<unknown>(CAPTURE_EVENT, (line) => enqueueCapture(typeof line === "string" ? line : "")), []);

  const navigate = useCallback((id: ScreenId) => setScreen(id), []);
  const onDone = useCallback(() => setSignedIn(true), []);

  const layout = chooseLayout({ width, bridge: hasBridge(), userAgent: env.userAgent(), signedIn });
  return (
    <ToastProvider>
      {layout.frame === "login" && <LoginPage onDone={onDone} />}
      {layout.frame !== "login" && <OutboxLayer />}
      {layout.frame === "compact" && <CompactLayout />}
      {layout.frame === "desktop" && (
        <DesktopShell screen={screen} navigate={navigate} openFragment={openFragment} onOpenFragment={setOpenFragment} />
      )}
      {layout.capturePanel && <CapturePanel />}
    </ToastProvider>
  );
}
