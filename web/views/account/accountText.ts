// Words of the Account page that depend on the account's data.
import type { Account, Identity, LoginSession } from "../../core/records";

export type IdentKind = Identity["kind"];

export const kindWord = (kind: IdentKind) => (kind === "phone" ? "手机号" : "邮箱");

/** "2026 年 3 月 5 日加入 · 1,234 条碎片" (local date). */
export function joinedLine(account: Pick<Account, "createdAt" | "fragmentCount">): string {
  const d = new Date(account.createdAt);
  const count = (account.fragmentCount ?? 0).toLocaleString("en-US");
  return `${d.getFullYear()} 年 ${d.getMonth() + 1} 月 ${d.getDate()} 日加入 · ${count} 条碎片`;
}

export function identityOf(account: Pick<Account, "idents"> | null, kind: IdentKind): Identity | undefined {
  return account?.idents?.find((i) => i.kind === kind);
}

/** Where the Verify sheet sends its code: the phone when there is one, else the e-mail. */
export function verifyTarget(account: Pick<Account, "idents">): Identity | undefined {
  return identityOf(account, "phone") ?? identityOf(account, "email");
}

/**
 * Every identity a proof can go to, the usual one first: a person who cannot reach the phone
 * (or whose phone someone else bound) can have the code sent to the e-mail instead.
 */
export function verifyTargets(account: Pick<Account, "idents">): Identity[] {
  return [identityOf(account, "phone"), identityOf(account, "email")].filter((i): i is Identity => Boolean(i));
}

/** Whether a password change must also give the current password (the service says so). */
export const needsCurrentPassword = (account: Account | null) =>
  Boolean((account as (Account & { currentPasswordNeeded?: boolean }) | null)?.currentPasswordNeeded);

export const deviceLabel = (s: Pick<LoginSession, "deviceName">) => s.deviceName || "未命名设备";
export const endedToast = (s: Pick<LoginSession, "deviceName">) => `${s.deviceName || "设备"} 已退出`;
