// The root of the Main page: the Login page until a token is stored, then the Desktop shell
// (which serves every width until the compact layout exists). It also routes in-page captures to
// the Outbox and tells the shell which hotkey to register.
import { useCallback, useEffect, useState } from "react";
import { getToken } from "../core/api";
import { onPageEvent } from "../core/env";
import { enqueueCapture } from "../core/outbox";
import { LoginPage } from "../views/login/LoginPage";
import { ToastProvider } from "../views/toast/Toast";
import { DesktopShell } from "./DesktopShell";
import { useHotkeyForwarding } from "./hotkeyForwarding";
import type { ScreenId } from "./screens";

export const CAPTURE_EVENT = "zorv:capture";

export function MainRoot() {
  const [signedIn, setSignedIn] = useState(() => Boolean(getToken()));
  const [screen, setScreen] = useState<ScreenId>("stream");
  const [openFragment, setOpenFragment] = useState<string | null>(null);

  useHotkeyForwarding();
  useEffect(() => onPageEvent<unknown>(CAPTURE_EVENT, (line) => enqueueCapture(typeof line === "string" ? line : "")), []);

  const navigate = useCallback((id: ScreenId) => setScreen(id), []);
  const onDone = useCallback(() => setSignedIn(true), []);

  return (
    <ToastProvider>
      {signedIn ? (
        <DesktopShell screen={screen} navigate={navigate} openFragment={openFragment} onOpenFragment={setOpenFragment} />
      ) : (
        <LoginPage onDone={onDone} />
      )}
    </ToastProvider>
  );
}
