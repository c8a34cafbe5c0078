// "验证一下是你本人": a code to the account's phone (else e-mail) proves it is the owner; the pending
// action then runs again by itself. With both bound, the code can go to the other one instead.
import { useEffect, useRef, useState } from "react";
import type { Account } from "../../core/records";
import { CaptchaSlot, type CaptchaResult } from "../login/CaptchaSlot";
import { errorText } from "../login/services";
import { verifyTargets } from "./accountText";
import { CodeBoxes, type CodeBoxesHandle } from "./CodeBoxes";
import { Sheet, SheetActions, SheetError } from "./Sheet";
import type { AccountServices } from "./services";

interface Props {
  account: Account;
  appId: string | null;
  services: AccountServices;
  onAccepted(): void;
  onClose(): void;
}

export function VerifySheet({ account, appId, services, onAccepted, onClose }: Props) {
  const targets = verifyTargets(account);
  const [which, setWhich] = useState(0);
  const target = targets[which];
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
      setError(errorText(err));
    }
  };

  // When the sheet opens, and again for the other identity when the user switches to it.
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
      setError(errorText(err));
      boxes.current?.clear();
      setConfirming(false);
      return;
    }
    setConfirming(false);
    onAccepted();
  };

  if (!target) {
    return (
      <Sheet title="验证一下是你本人" onClose={onClose}>
        <p className="zorv-acc-sheet-text">这个账号还没有绑定邮箱或手机号，收不了验证码。</p>
        <p className="zorv-acc-sheet-text">先在「登录方式」里绑一个。</p>
        <div className="zorv-acc-sheet-actions">
          <button type="button" className="zorv-acc-primary" onClick={onClose}>
            知道了
          </button>
        </div>
      </Sheet>
    );
  }
  return (
    <Sheet title="验证一下是你本人" onClose={onClose}>
      <p className="zorv-acc-sheet-text">
        {needsCaptcha ? `验证码会发到 ${target.masked}，先过上面的安全验证。` : `验证码会发到 ${target.masked}。`}
      </p>
      {other && (
        <button type="button" className="zorv-acc-link zorv-acc-verify-switch" onClick={switchTarget}>
          收不到？改发到 {other.masked}
        </button>
      )}
      {needsCaptcha && <CaptchaSlot key={which} appId={appId} value={captcha} onChange={onCaptcha} say={setError} />}
      <CodeBoxes ref={boxes} label="身份验证码" onChange={setCode} />
      <SheetError text={error} />
      <p className="zorv-acc-sheet-note">验证过后 10 分钟内不再问。</p>
      <SheetActions confirm="确认" ready={code.length === 6 && !confirming} onConfirm={() => void confirm()} onCancel={onClose} />
    </Sheet>
  );
}
