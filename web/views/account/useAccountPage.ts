// The Account page's state: account and devices, which sheet is open, and the guarded runner that
// turns a demand for proof into the Verify sheet and repeats the action once the proof is in.
import { useCallback, useEffect, useRef, useState } from "react";
import type { Account, LoginSession } from "../../core/records";
import { errorText } from "../login/services";
import type { IdentKind } from "./accountText";
import type { AccountServices } from "./services";

export type Sheet = { kind: "verify" } | { kind: "bind"; ident: IdentKind } | { kind: "password" } | null;

export interface GuardedAction {
  action(): Promise<unknown>;
  success(): void;
}

export type Run = (action: () => Promise<unknown>, success: () => void) => Promise<void>;

export function useAccountPage(services: AccountServices, say: (text: string) => void) {
  const [account, setAccount] = useState<Account | null>(null);
  const [sessions, setSessions] = useState<LoginSession[]>([]);
  const [loadError, setLoadError] = useState("");
  const [appId, setAppId] = useState<string | null>(null);
  const [sheet, setSheet] = useState<Sheet>(null);
  const pending = useRef<GuardedAction | null>(null);
  const accountRef = useRef<Account | null>(null);
  accountRef.current = account;

  const load = useCallback(async () => {
    try {
      const [a, s] = await Promise.all([services.fetchAccount(), services.listSessions()]);
      setAccount(a);
      setSessions(Array.isArray(s) ? s : []);
      setLoadError("");
    } catch (err) {
      setLoadError(errorText(err) || "读取失败");
    }
  }, [services]);

  useEffect(() => {
    let live = true;
    void services.captchaConfig().then((c) => live && setAppId(c.appId ?? null));
    void load();
    return () => {
      live = false;
    };
  }, [services, load]);

  const run = useCallback<Run>(
    async (action, success) => {
      try {
        await action();
      } catch (err) {
        const needVerify = Boolean(err && typeof err === "object" && (err as { needVerify?: unknown }).needVerify);
        if (needVerify && accountRef.current) {
          pending.current = { action, success };
          setSheet({ kind: "verify" });
        } else {
          say(errorText(err) || "操作失败");
        }
        return;
      }
      success();
      await load();
    },
    [say, load],
  );

  /** The proof was accepted: hand the pending action to the runner again. */
  const proofAccepted = useCallback(() => {
    const next = pending.current;
    pending.current = null;
    setSheet(null);
    if (next) void run(next.action, next.success);
  }, [run]);

  const closeSheet = useCallback(() => {
    pending.current = null;
    setSheet(null);
  }, []);

  return { account, sessions, loadError, appId, sheet, setSheet, closeSheet, load, run, proofAccepted };
}
