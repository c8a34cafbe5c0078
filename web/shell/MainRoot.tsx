// The root of the Main page: the Login page until a token is stored, then the Compact layout in
// windows narrower than 768 px and the Desktop shell otherwise, switching live as the width
// crosses the line. Without a Capture window (no native bridge, or Android) the Desktop shell
// gets the in-page Capture panel. The root also routes in-page captures to the Outbox and tells
// the shell which hotkey to register.
import { startTransition, Suspense, useCallback, useEffect, useState } from "react";
import { getToken } from "../core/api";
import { hasBridge } from "../core/bridge";
import { env, onPageEvent } from "../core/env";
import { enqueueCapture } from "../core/outbox";
import { OPEN_FRAGMENT_EVENT } from "../core/reminders";
import { OPEN_SCREEN_EVENT } from "../core/weeklyGift";
import { OutboxLayer } from "../views/outbox/OutboxLayer";
import { ToastProvider } from "../views/toast/Toast";
import { DesktopShell } from "./DesktopShell";
import { CapturePanel, CompactLayout, LoginPage } from "./lazyViews";
import { useHotkeyForwarding } from "./hotkeyForwarding";
import { chooseLayout, useWindowWidth } from "./layout";
import { SCREENS, type ScreenId } from "./screens";
import { PageEvent } from "../core/events";

export const CAPTURE_EVENT = PageEvent.capture;
export { preloadViews } from "./lazyViews";

/** A line handed over by `zorv:capture`: its text, or `{ text, channel }` for a line from elsewhere. */
export function capturedLine(detail: unknown): [string, string?] {
  if (typeof detail === "string") return [detail];
  const { text, channel } = (detail ?? {}) as { text?: unknown; channel?: unknown };
  return [typeof text === "string" ? text : "", typeof channel === "string" ? channel : undefined];
}

export function MainRoot() {
  const [signedIn, setSignedIn] = useState(() => Boolean(getToken()));
  const [screen, setScreen] = useState<ScreenId>("stream");
  const [openFragment, setOpenFragment] = useState<string | null>(null);
  const width = useWindowWidth();

  useHotkeyForwarding();
  useEffect(() => onPageEvent<unknown>(CAPTURE_EVENT, (line) => enqueueCapture(...capturedLine(line))), []);
  // A memo's notification opens the fragment the memo came from.
  useEffect(() => onPageEvent<unknown>(OPEN_FRAGMENT_EVENT, (id) => typeof id === "string" && id && setOpenFragment(id)), []);

  // The weekly gift's notification opens 每周回礼.
  useEffect(
    () =>
      onPageEvent<unknown>(OPEN_SCREEN_EVENT, (id) => {
        const screen = SCREENS.find((s) => s.id === id);
        if (screen) startTransition(() => setScreen(screen.id));
      }),
    [],
  );
  // A transition: a screen whose code is still loading leaves the current one in view meanwhile.
  const navigate = useCallback((id: ScreenId) => startTransition(() => setScreen(id)), []);
  const onDone = useCallback(() => setSignedIn(true), []);

  const layout = chooseLayout({ width, bridge: hasBridge(), userAgent: env.userAgent(), signedIn });
  return (
    <ToastProvider>
      {/* Only the frame in use is loaded: a signed-in wide window never parses the other two. */}
      <Suspense fallback={null}>
        {layout.frame === "login" && <LoginPage onDone={onDone} />}
        {layout.frame === "compact" && <CompactLayout />}
      </Suspense>
      {layout.frame !== "login" && <OutboxLayer />}
      {layout.frame === "desktop" && (
        <DesktopShell screen={screen} navigate={navigate} openFragment={openFragment} onOpenFragment={setOpenFragment} />
      )}
      {layout.capturePanel && (
        <Suspense fallback={null}>
          <CapturePanel />
        </Suspense>
      )}
    </ToastProvider>
  );
}
