// What the Account page asks of the core. The page takes these as a prop so tests can hand in fakes.
import * as api from "../../core/api";
import { env } from "../../core/env";
import type { Account, ExportFile, LoginSession } from "../../core/records";
import type { CaptchaResult } from "../login/CaptchaSlot";
import type { IdentKind } from "./accountText";
import type { ExportFormat } from "./exportName";

export interface AccountServices {
  captchaConfig(): Promise<{ appId: string | null }>;
  fetchAccount(): Promise<Account>;
  listSessions(): Promise<LoginSession[]>;
  requestCode(kind: IdentKind, target: string, purpose: "verify" | "bind", captcha?: CaptchaResult | null): Promise<unknown>;
  verifyIdentity(kind: IdentKind, target: string, code: string): Promise<unknown>;
  bindIdentity(kind: IdentKind, target: string, code: string): Promise<unknown>;
  unbindIdentity(kind: IdentKind): Promise<unknown>;
  /** `currentPassword` when the account asks for it (`currentPasswordNeeded`). */
  setPassword(password: string, currentPassword?: string): Promise<unknown>;
  endSession(id: string): Promise<unknown>;
  endOtherSessions(): Promise<unknown>;
  exportData(format: ExportFormat): Promise<ExportFile>;
  deleteAccount(): Promise<unknown>;
  /** Forgets the credentials and reloads the page into the Login page. */
  logoutAndReload(): void;
}

export const coreAccountServices: AccountServices = {
  captchaConfig: api.captchaConfig,
  fetchAccount: api.fetchAccount,
  listSessions: api.listSessions,
  requestCode: api.requestCode,
  verifyIdentity: api.verifyIdentity,
  bindIdentity: api.bindIdentity,
  unbindIdentity: api.unbindIdentity,
  setPassword: (password, currentPassword) =>
    currentPassword === undefined
      ? api.setPassword(password)
      : api.apiRequest("POST", "/api/me/password", { password, currentPassword }),
  endSession: api.endSession,
  endOtherSessions: api.endOtherSessions,
  exportData: api.exportData,
  deleteAccount: api.deleteAccount,
  logoutAndReload() {
    api.logout();
    env.reload();
  },
};

