// The Account page's state: account and devices, which sheet is open, and the guarded runner that
// turns a demand for proof into the Verify sheet and repeats the action once the proof is in.
import { useCallback, useEffect, useRef, useState } from "react";
import type { Account, LoginSession } from "../../core/records";
import { failureText } from "../../core/api";
import { useProofGuard } from "../proof/proofGuard";
import type { IdentKind } from "./accountText";
import type { AccountServices } from "./services";

export type Sheet = { kind: "verify" } | { kind: "bind"; ident: IdentKind } | { kind: "password" } | null;

export type Run = (action: () => Promise<unknown>, success: () => void) => Promise<void>;

export function useAccountPage(services: AccountServices, say: (text: string) => void) {
  const [account, setAccount] = useState<Account | null>(null);
  const [sessions, setSessions] = useState<LoginSession[]>([]);
  const [loadError, setLoadError] = useState("");
  const [appId, setAppId] = useState<string | null>(null);
  const [sheet, setSheet] = useState<Sheet>(null);
  const accountRef = useRef<Account | null>(null);
  accountRef.current = account;

  const load = useCallback(async () => {
    try {
      const [a, s] = await Promise.all([services.fetchAccount(), services.listSessions()]);
      setAccount(a);
      setSessions(Array.isArray(s) ? s : []);
      setLoadError("");
    } catch (err) {
      setLoadError(failureText(err, "读取失败"));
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

  // A demand for proof opens the Verify sheet, once the account is there to send a code to.
  const guard = useProofGuard(() => {
    if (!accountRef.current) return false;
    setSheet({ kind: "verify" });
    return true;
  });

  const run = useCallback<Run>(
    (action, success) =>
      guard.run({
        action,
        async success() {
          success();
          await load();
        },
        failure: (err) => say(failureText(err, "操作失败")),
      }),
    [guard.run, say, load],
  );

  /** The proof was accepted: hand the pending action to the runner again. */
  const proofAccepted = useCallback(() => {
    setSheet(null);
    void guard.accepted();
  }, [guard.accepted]);

  const closeSheet = useCallback(() => {
    guard.forget();
    setSheet(null);
  }, [guard.forget]);

  return { account, sessions, loadError, appId, sheet, setSheet, closeSheet, load, run, proofAccepted };
}
