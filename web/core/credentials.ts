// Stored credentials and device identity, shared by both pages through the key/value store.
//
// Views may use: getToken, getAccountLabel, getDeviceId, clientDeviceName.

import { hasBridge } from "./bridge";
import { env, randomSuffix, readKey, removeKey, writeKey } from "./env";

export const TOKEN_KEY = "zorv.token";
export const ACCOUNT_KEY = "zorv.email";
export const DEVICE_KEY = "zorv.device";

/** The bearer token, or "" when signed out. */
export function getToken(): string {
  return readKey(TOKEN_KEY) ?? "";
}

/** The account label (e-mail or "+86" and phone digits), or "" when none is stored. */
export function getAccountLabel(): string {
  return readKey(ACCOUNT_KEY) ?? "";
}

export function storeCredentials(token: string, label: string): void {
  writeKey(TOKEN_KEY, token);
  writeKey(ACCOUNT_KEY, label);
}

export function clearCredentials(): void {
  removeKey(TOKEN_KEY);
  removeKey(ACCOUNT_KEY);
}

/** Makes the device id when it is missing; never changes an existing one. */
export function ensureDeviceId(): string {
  const existing = readKey(DEVICE_KEY);
  if (existing) return existing;
  const id = "web-" + randomSuffix();
  writeKey(DEVICE_KEY, id);
  return id;
}

export function getDeviceId(): string {
  return readKey(DEVICE_KEY) ?? ensureDeviceId();
}

/** "Android" for an Android user agent, "Mac" inside the desktop shell, otherwise "Web". */
export function clientDeviceName(): string {
  if (/android/i.test(env.userAgent())) return "Android";
  if (hasBridge()) return "Mac";
  return "Web";
}
