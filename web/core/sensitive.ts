// The local sensitive filter that copied text passes before anything else sees it: likely
// passwords and secret tokens, one-time codes, bank card numbers (Luhn-checked), Chinese resident
// ID numbers (check digit verified) and private keys. A text that trips it is dropped whole, and
// the caller must neither keep, send, log nor count it; the kind exists for tests.
//
// Views may use: isSensitive.

export type SensitiveKind = "private-key" | "password" | "one-time-code" | "bank-card" | "id-card";

const PRIVATE_KEY = /-----BEGIN (?:[A-Z0-9]+ )*PRIVATE KEY(?: BLOCK)?-----|PuTTY-User-Key-File-\d+:/;

// Tokens whose shape alone says they are credentials: cloud and forge access keys, chat bot
// tokens, signed web tokens.
const SECRET_TOKEN =
  /(?:^|[^A-Za-z0-9_])(?:AKIA[0-9A-Z]{16}|gh[pousr]_[A-Za-z0-9]{30,}|github_pat_[A-Za-z0-9_]{40,}|sk-[A-Za-z0-9_-]{20,}|xox[abprs]-[A-Za-z0-9-]{10,}|eyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,})/;

// "密码：xxx", "password = xxx": a label followed by a value on the same line.
const LABELLED_PASSWORD = /(?:密码|口令|密碼|pass(?:word|wd)?|pwd|passcode|secret)\s*(?:是|为|[:：=])\s*\S{4,}/i;

const CODE_WORDS = /验证码|校验码|动态码|动态密码|确认码|激活码|安全码|短信码|verification code|security code|one[- ]time|\bOTP\b|\bcode\b|\bPIN\b|G-\d{4,8}\b/i;

// Ordinary numbers that happen to be long: an order or a parcel is no card, whatever its digits.
const NUMBER_CONTEXT = /订单|单号|运单|快递|物流|编号|流水号|工单|发票|合同|order|tracking|invoice|ticket|ref(?:erence)?\b/i;

/** Luhn check over a digit string. */
export function luhnValid(digits: string): boolean {
  let sum = 0;
  for (let i = 0; i < digits.length; i++) {
    let d = digits.charCodeAt(digits.length - 1 - i) - 48;
    if (i % 2 === 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return digits.length > 0 && sum % 10 === 0;
}

const ID_WEIGHTS = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2];
const ID_CHECK = "10X98765432";

/** An 18-character resident ID: region, a real birth date and the ISO 7064 MOD 11-2 check character. */
export function chineseIdValid(id: string): boolean {
  if (!/^[1-9]\d{16}[\dX]$/i.test(id)) return false;
  const year = Number(id.slice(6, 10));
  const month = Number(id.slice(10, 12));
  const day = Number(id.slice(12, 14));
  const born = new Date(Date.UTC(year, month - 1, day));
  if (year < 1900 || year > 2100 || born.getUTCMonth() !== month - 1 || born.getUTCDate() !== day) return false;
  let sum = 0;
  for (let i = 0; i < 17; i++) sum += (id.charCodeAt(i) - 48) * ID_WEIGHTS[i];
  return ID_CHECK[sum % 11] === id[17].toUpperCase();
}

// Card numbers as people write them: all digits, or groups of four (Amex: 4-6-5) split by single
// spaces or dashes. Nothing glued to letters or further digits.
const CARD_CANDIDATE =
  /(?<![0-9A-Za-z])(?:\d{4}(?:([ -])\d{4}(?:\1\d{4}){1,2}(?:\1\d{1,3})?)|\d{4}([ -])\d{6}\2\d{5}|\d{13,19})(?![0-9A-Za-z])/g;
const ID_CANDIDATE = /(?<![0-9A-Za-z])[1-9]\d{16}[\dXx](?![0-9A-Za-z])/g;

function hasNumberContext(text: string, start: number): boolean {
  return NUMBER_CONTEXT.test(text.slice(Math.max(0, start - 12), start));
}

function cardOrId(text: string): SensitiveKind | null {
  for (const m of text.matchAll(ID_CANDIDATE)) if (chineseIdValid(m[0])) return "id-card";
  for (const m of text.matchAll(CARD_CANDIDATE)) {
    const digits = m[0].replace(/[ -]/g, "");
    if (digits.length >= 13 && digits.length <= 19 && luhnValid(digits) && !hasNumberContext(text, m.index ?? 0)) return "bank-card";
  }
  return null;
}

function oneTimeCode(text: string): boolean {
  const trimmed = text.trim();
  // A bare code as an authenticator or a message shows it: six to eight digits, maybe split in two.
  if (/^\d{6,8}$/.test(trimmed) || /^\d{3} \d{3}$/.test(trimmed)) return true;
  if (!CODE_WORDS.test(text)) return false;
  return /(?<![0-9A-Za-z])\d{4,8}(?![0-9A-Za-z])/.test(text);
}

const SYMBOLS = /[^A-Za-z0-9_.\-\s]/;

/** A lone token of mixed character classes, as generated and typed passwords are. */
function passwordLike(text: string): boolean {
  const token = text.trim();
  if (token.length < 8 || token.length > 64 || /\s/.test(token)) return false;
  if (/[^\x21-\x7e]/.test(token)) return false; // Chinese text or other scripts: a word, not a password
  if (/^[a-z][a-z0-9+.-]*:\/\//i.test(token) || /^www\./i.test(token)) return false;
  if (/^[^@\s]+@[^@\s]+\.[A-Za-z]{2,}$/.test(token)) return false;
  if (/^(?:~?\/|\.\.?\/|[A-Za-z]:\\)/.test(token)) return false;
  const classes = [/[a-z]/, /[A-Z]/, /\d/, SYMBOLS].filter((re) => re.test(token)).length;
  return classes >= 3;
}

/** Which kind of sensitive content the text holds, or null when it may be kept. */
export function sensitiveKind(text: string): SensitiveKind | null {
  if (PRIVATE_KEY.test(text)) return "private-key";
  if (SECRET_TOKEN.test(text) || LABELLED_PASSWORD.test(text) || passwordLike(text)) return "password";
  const card = cardOrId(text);
  if (card) return card;
  if (oneTimeCode(text)) return "one-time-code";
  return null;
}

export function isSensitive(text: string): boolean {
  return sensitiveKind(text) !== null;
}
