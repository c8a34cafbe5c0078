// What the login forms ask of the core. The page takes these as a prop so tests can hand in fakes.
import type { Identity } from "../../core/records";
import type { CaptchaResult } from "./CaptchaSlot";

export type CodeKind = "phone" | "email";

export interface LoginServices {
  captchaConfig(): Promise<{ appId: string | null }>;
  /** The kinds of code the service can send; without it both are assumed. */
  codeKinds?(): Promise<CodeKind[]>;
  requestCode(kind: CodeKind, target: string, purpose: "login" | "bind" | "verify", captcha?: CaptchaResult | null): Promise<unknown>;
  loginWithCode(kind: CodeKind, target: string, code: string, agree: boolean): Promise<unknown>;
  loginWithPassword(email: string, password: string): Promise<unknown>;
  fetchAccount(): Promise<{ idents: Identity[] }>;
  /** Proves the owner's identity with a code sent to one of the account's own identities. */
  verifyIdentity(kind: CodeKind, target: string, code: string): Promise<unknown>;
  bindIdentity(kind: "phone", target: string, code: string): Promise<unknown>;
  pullAll(): Promise<{ live: boolean; error?: string }>;
}
