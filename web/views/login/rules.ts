// Field rules of the login forms: pure functions over the typed text.

export const PHONE_DIGITS = 11;
export const CODE_DIGITS = 6;

export function phoneDigits(text: string): string {
  return text.replace(/\D/g, "").slice(0, PHONE_DIGITS);
}

/** Mainland number shown as 3-4-4 groups: "138 0013 8000". */
export function groupPhone(text: string): string {
  const d = phoneDigits(text);
  return [d.slice(0, 3), d.slice(3, 7), d.slice(7)].filter(Boolean).join(" ");
}

export function isPhone(text: string): boolean {
  return text.replace(/\D/g, "").length === PHONE_DIGITS;
}

export function codeDigits(text: string): string {
  return text.replace(/\D/g, "").slice(0, CODE_DIGITS);
}

export function isEmail(text: string): boolean {
  const m = /^([^\s@]+)@([^\s@]+)$/.exec(text.trim());
  if (!m) return false;
  // a dot that is neither the first nor the last character of the domain
  return m[2].slice(1, -1).includes(".");
}

/** What the e-mail card's second field holds when "登录" is pressed. */
export function emailEntryKind(codeMode: boolean, entry: string): "code" | "password" | "too-short" {
  if (codeMode && /^\d{6}$/.test(entry)) return "code";
  return entry.length < 6 ? "too-short" : "password";
}

export function maskPhone(digits: string): string {
  return `${digits.slice(0, 3)}****${digits.slice(-4)}`;
}
