// The Settings view's own choices that the rest of the product obeys: clipboard capture, the
// application blocklist, weekly delivery and its time, and the mood cover. Kept in web storage
// under `zorv.preferences` beside the page's other settings, so they outlive a restart; the shell
// hears the ones it acts on (clipboard, blocklist) over the bridge.
//
// Views may use: readPreferences, writePreferences, onPreferences, BLOCKLIST_PRESETS,
// DELIVERY_TIMES, deliveryTimeLabel.

import { emitBridge } from "./bridge";
import { firePageEvent, onPageEvent, readKey, writeKey } from "./env";
import { BridgeEvent, PageEvent } from "./events";

export const PREFERENCES_KEY = "zorv.preferences";
export const PREFERENCES_EVENT = PageEvent.preferences;
/** Bridge event carrying what the shell enforces. */
export const SHELL_PREFERENCES_EVENT = BridgeEvent.shellPreferences;

export type ClipboardMode = "confirm" | "all" | "off";

export interface BlockedApp {
  /** What the user reads in the list. */
  label: string;
  /** Matched against the frontmost window's application name, ignoring case. */
  match: string;
}

/** The delivery moment: weekday (0 = Sunday, as Date counts) and local "HH:MM". */
export interface DeliveryTime {
  weekday: number;
  time: string;
}

export interface Preferences {
  clipboard: ClipboardMode;
  blocklist: BlockedApp[];
  weeklyGift: boolean;
  delivery: DeliveryTime;
  moodCover: boolean;
}

/** Password managers and money programs found on Linux desktops. */
export const BLOCKLIST_PRESETS: readonly BlockedApp[] = [
  { label: "KeePassXC", match: "keepassxc" },
  { label: "Bitwarden", match: "bitwarden" },
  { label: "1Password", match: "1password" },
  { label: "Enpass", match: "enpass" },
  { label: "KeeWeb", match: "keeweb" },
  { label: "Proton Pass", match: "proton-pass" },
  { label: "密码和密钥（Seahorse）", match: "seahorse" },
  { label: "Secrets", match: "secrets" },
  { label: "QtPass", match: "qtpass" },
  { label: "KWallet 管理器", match: "kwalletmanager" },
  { label: "GnuCash", match: "gnucash" },
  { label: "KMyMoney", match: "kmymoney" },
];

/** The two moments the 送达时刻 button alternates between, the first being the default. */
export const DELIVERY_TIMES: readonly DeliveryTime[] = [
  { weekday: 1, time: "08:00" },
  { weekday: 0, time: "20:00" },
];

const WEEKDAY_NAMES = ["周日", "周一", "周二", "周三", "周四", "周五", "周六"];

export function deliveryTimeLabel(at: DeliveryTime): string {
  return `${WEEKDAY_NAMES[at.weekday] ?? "周一"} ${at.time}`;
}

export function defaultPreferences(): Preferences {
  return {
    clipboard: "confirm",
    blocklist: BLOCKLIST_PRESETS.map((app) => ({ ...app })),
    weeklyGift: true,
    delivery: { ...DELIVERY_TIMES[0] },
    moodCover: true,
  };
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

function readBlocklist(v: unknown, fallback: BlockedApp[]): BlockedApp[] {
  if (!Array.isArray(v)) return fallback;
  const seen = new Set<string>();
  const out: BlockedApp[] = [];
  for (const item of v) {
    if (!isRecord(item) || typeof item.match !== "string") continue;
    const match = item.match.trim().toLowerCase();
    if (!match || seen.has(match)) continue;
    seen.add(match);
    out.push({ label: typeof item.label === "string" && item.label.trim() ? item.label.trim() : match, match });
  }
  return out;
}

function readDelivery(v: unknown, fallback: DeliveryTime): DeliveryTime {
  if (!isRecord(v)) return fallback;
  const { weekday, time } = v;
  if (typeof weekday !== "number" || !Number.isInteger(weekday) || weekday < 0 || weekday > 6) return fallback;
  if (typeof time !== "string" || !/^([01]\d|2[0-3]):[0-5]\d$/.test(time)) return fallback;
  return { weekday, time };
}

/** What is stored, each item that is missing or malformed replaced by its default. */
export function parsePreferences(text: string | null): Preferences {
  const fallback = defaultPreferences();
  let raw: unknown;
  try {
    raw = text === null ? null : JSON.parse(text);
  } catch {
    raw = null;
  }
  if (!isRecord(raw)) return fallback;
  return {
    clipboard: raw.clipboard === "all" || raw.clipboard === "off" || raw.clipboard === "confirm" ? raw.clipboard : fallback.clipboard,
    blocklist: readBlocklist(raw.blocklist, fallback.blocklist),
    weeklyGift: typeof raw.weeklyGift === "boolean" ? raw.weeklyGift : fallback.weeklyGift,
    delivery: readDelivery(raw.delivery, fallback.delivery),
    moodCover: typeof raw.moodCover === "boolean" ? raw.moodCover : fallback.moodCover,
  };
}

// A change the store refused still holds for this page until it reloads.
let memoryCopy: Preferences | undefined;

/** The preferences in force: what is stored, or a change the store could not keep. */
export function readPreferences(): Preferences {
  return memoryCopy ?? parsePreferences(readKey(PREFERENCES_KEY));
}

/** The part the shell enforces: it reads no clipboard and ignores listed applications on its own. */
export function shellPreferences(p: Preferences) {
  return { clipboard: p.clipboard, blocklist: p.blocklist.map((app) => app.match) };
}

/**
 * Stores the change and tells this page and the shell. Yields the preferences now in force, and
 * whether the store took them (a full store keeps them for this page's life only).
 */
export function writePreferences(change: Partial<Preferences>): { preferences: Preferences; stored: boolean } {
  const next = parsePreferences(JSON.stringify({ ...readPreferences(), ...change }));
  const stored = writeKey(PREFERENCES_KEY, JSON.stringify(next));
  memoryCopy = stored ? undefined : next;
  firePageEvent(PREFERENCES_EVENT, next);
  void emitBridge(SHELL_PREFERENCES_EVENT, shellPreferences(next));
  return { preferences: next, stored };
}

export function onPreferences(handler: (p: Preferences) => void): () => void {
  return onPageEvent<Preferences>(PREFERENCES_EVENT, handler);
}

/** Tests: forget the in-memory copy. */
export function resetPreferences(): void {
  memoryCopy = undefined;
}
