// The proof step: a code goes to the account's phone (else its e-mail), the owner types it in,
// and the service records the proof. With both bound, the code can go to the other one instead.
import { useEffect, useRef, useState } from "react";
import type { Identity } from "../../core/records";
import { verifyTargets } from "../account/accountText";
import type { CodeBoxesHandle } from "../account/CodeBoxes";
import type { CaptchaResult } from "../login/CaptchaSlot";
import { failureText } from "../../core/api";

export interface VerifyServices {
  requestCode(kind: Identity["kind"], target: string, purpose: "verify", captcha?: CaptchaResult | null): Promise<unknown>;
  verifyIdentity(kind: Identity["kind"], target: string, code: string): Promise<unknown>;
}

interface Options {
  account: { idents: Identity[] };
  appId: string | null;
  services: VerifyServices;
  onAccepted(): void;
}

export function useVerifyStep({ account, appId, services, onAccepted }: Options) {
  const targets = verifyTargets(account);
  const [which, setWhich] = useState(0);
  const target: Identity | undefined = targets[which];
  const other = targets.length > 1 ? targets[1 - which] : undefined;
  const needsCaptcha = target?.kind === "phone" && Boolean(appId);
  const [captcha, setCaptcha] = useState<CaptchaResult | null>(null);
  const [code, setCode] = useState("");
  const [error, setError] = useState("");
  const [confirming, setConfirming] = useState(false);
  const boxes = useRef<CodeBoxesHandle>(null);

  const send = async (result?: CaptchaResult) => {
    if (!target) return;
    try {
      await services.requestCode(target.kind, target.value, "verify", result ?? null);
    } catch (err) {
      setError(failureText(err));
    }
  };

  // When the step opens, and again for the other identity when the user switches to it.
  useEffect(() => {
    boxes.current?.focus();
    if (target && !needsCaptcha) void send();
  }, [which]);

  const switchTarget = () => {
    boxes.current?.clear();
    setError("");
    setCaptcha(null);
    setWhich((w) => 1 - w);
  };

  // Each pass of the captcha sends one code; the result serves that one request.
  const onCaptcha = (result: CaptchaResult) => {
    setCaptcha(result);
    void send(result).finally(() => setCaptcha(null));
  };

  const confirm = async () => {
    if (!target || confirming || code.length !== 6) return;
    setConfirming(true);
    setError("");
    try {
      await services.verifyIdentity(target.kind, target.value, code);
    } catch (err) {
      setError(failureText(err));
      boxes.current?.clear();
      setConfirming(false);
      return;
    }
    setConfirming(false);
    onAccepted();
  };

  const sentTo = target && (needsCaptcha ? `验证码会发到 ${target.masked}，先过上面的安全验证。` : `验证码会发到 ${target.masked}。`);
  return {
    target, other, needsCaptcha, which, captcha, onCaptcha, setError, setCode, error, boxes, switchTarget, confirm, sentTo,
    ready: code.length === 6 && !confirming,
    confirming,
  };
}
