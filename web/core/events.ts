// Every event name the pages and the shell share, in one place. Bridge events travel between a
// page and the desktop shell (the shell's C++ listens for and sends the same names); page events
// stay inside one page (`firePageEvent` / `onPageEvent`). Directions: "→ shell" the page sends,
// "← shell" the shell sends.

export const BridgeEvent = {
  /** → shell, the Capture page's committed line. Main page ← shell, the same line to queue. */
  captured: "zorv:captured",
  /** → shell: the Capture page is done; payload null (dismissed) or "hand-off" (a line went out). */
  captureClosed: "zorv:capture-closed",
  /** ← shell: the Capture window was shown. */
  captureShown: "zorv:capture-shown",
  /** ← shell: the hotkey was pressed again while the Capture window shows; payload the press number. */
  captureToggle: "zorv:capture-toggle",
  /** → shell, the Capture page's answer to `captureToggle`: `{ press, anotherOne }`. */
  captureToggleAnswer: "zorv:capture-toggle-answer",
  /** ← shell: toggle the in-page Capture panel (a shell without a Capture window of its own). */
  toggleCapture: "zorv:toggle-capture",
  /** → shell: the accelerator to register (the same name as the in-page notice). */
  hotkeyChanged: "zorv:hotkey-changed",
  /** ← shell: `{ accelerator, ok, error }`, whether the desktop gave the combination. */
  hotkeyRegistered: "zorv:hotkey-registered",
  /** → shell: let the current combination go while a new one is recorded. */
  hotkeyPause: "zorv:hotkey-pause",
  /** → shell: which way the system-wide combination reaches the shell in this session. */
  hotkeyPathGet: "zorv:hotkey-path-get",
  /** ← shell: `{ path: "x11" | "portal" | "command", why, command, bound }`. */
  hotkeyPath: "zorv:hotkey-path",
  /** → shell: what start-at-login is now. */
  autostartGet: "zorv:autostart-get",
  /** → shell: turn start-at-login on or off (payload a boolean). */
  autostartSet: "zorv:autostart-set",
  /** ← shell: `{ enabled, ok }`. */
  autostart: "zorv:autostart",
  /** → shell: how the local service is doing now. */
  localServiceGet: "zorv:local-service-get",
  /** ← shell: `{ state: "none" | "running" | "restarting" | "stopped" }`. */
  localService: "zorv:local-service",
  /** → shell: the preferences the shell enforces (clipboard mode, blocklist). */
  shellPreferences: "zorv:shell-preferences",
  /** ← shell: a text copied in another application. */
  clipboardText: "zorv:clipboard-text",
  /** → shell: offer a copied text in a notification. */
  offerClipboard: "zorv:offer-clipboard",
  /** ← shell: the user's answer to such an offer. */
  clipboardAnswer: "zorv:clipboard-answer",
  /** → shell: show a memo's notification. */
  notifyMemo: "zorv:notify-memo",
  /** ← shell: the user answered a memo's notification. */
  memoAction: "zorv:memo-action",
  /** → shell: show the weekly gift's notification. */
  notifyGift: "zorv:notify-gift",
  /** ← shell: the gift's notification was clicked. */
  giftAction: "zorv:gift-action",
} as const;

export type BridgeEventName = (typeof BridgeEvent)[keyof typeof BridgeEvent];

export const PageEvent = {
  /** The collections were filled from the cache or a pull. */
  hydrated: "zorv:hydrated",
  /** A new SyncState (detail: it). */
  syncState: "zorv:sync-state",
  /** Pull now (the Settings view's sync button). */
  syncNow: "zorv:sync-now",
  /** A line to queue (detail: its text, or `{ text, channel }`). */
  capture: "zorv:capture",
  /** Open the Outbox view (no detail). */
  openOutbox: "zorv:open-outbox",
  /** A new accelerator was stored. */
  hotkeyChanged: "zorv:hotkey-changed",
  /** The stored preferences changed (detail: them). */
  preferences: "zorv:preferences",
  /** Open the detail of a fragment (detail: its id). */
  openFragment: "zorv:open-fragment",
  /** Show a screen of the Main page (detail: its id). */
  openScreen: "zorv:open-screen",
} as const;

export type PageEventName = (typeof PageEvent)[keyof typeof PageEvent];

/**
 * The DOM events on `document` by which the shell's page bridge talks to its isolated relay
 * world: the two share the DOM but no script objects.
 */
export const BridgeChannel = {
  /** Page world → relay → native handler; detail: one JSON message. */
  toShell: "mirelle-bridge-out",
  /** Shell → page world; detail: one JSON message. */
  toPage: "mirelle-bridge-in",
} as const;
