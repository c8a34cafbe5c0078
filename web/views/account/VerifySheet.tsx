// "验证一下是你本人": the proof step as a sheet of the Account page; the pending action then runs
// again by itself.
import type { Account } from "../../core/records";
import { CaptchaSlot } from "../login/CaptchaSlot";
import { useVerifyStep, type VerifyServices } from "../proof/useVerifyStep";
import { CodeBoxes } from "./CodeBoxes";
import { Sheet, SheetActions, SheetError } from "./Sheet";

interface Props {
  account: Account;
  appId: string | null;
  services: VerifyServices;
  onAccepted(): void;
  onClose(): void;
}

export function VerifySheet({ account, appId, services, onAccepted, onClose }: Props) {
  const step = useVerifyStep({ account, appId, services, onAccepted });

  if (!step.target) {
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
      <p className="zorv-acc-sheet-text">{step.sentTo}</p>
      {step.other && (
        <button type="button" className="zorv-acc-link zorv-acc-verify-switch" onClick={step.switchTarget}>
          收不到？改发到 {step.other.masked}
        </button>
      )}
      {step.needsCaptcha && (
        <CaptchaSlot key={step.which} appId={appId} value={step.captcha} onChange={step.onCaptcha} say={step.setError} />
      )}
      <CodeBoxes ref={step.boxes} label="身份验证码" onChange={step.setCode} />
      <SheetError text={step.error} />
      <p className="zorv-acc-sheet-note">验证过后 10 分钟内不再问。</p>
      <SheetActions confirm="确认" ready={step.ready} onConfirm={() => void step.confirm()} onCancel={onClose} />
    </Sheet>
  );
}
