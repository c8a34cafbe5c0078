// The sheet offered after an e-mail login into an account without a phone. Closing it in any way
// lets the user in. Binding needs proof through an identity the account already has: after a
// password login, and whenever the service asks, the prompt turns to a code sent to the e-mail.
import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import type { Identity } from "../../core/records";
import { CodeBoxes } from "../account/CodeBoxes";
import { useProofGuard, type GuardedAction } from "../proof/proofGuard";
import { useVerifyStep } from "../proof/useVerifyStep";
import { CaptchaSlot, type CaptchaResult, type CaptchaSlotHandle } from "./CaptchaSlot";
import { useEscape } from "../../theme/keys";
import { Field, Spinner } from "./Field";
import { codeDigits, groupPhone, isPhone, maskPhone, phoneDigits } from "./rules";
import type { LoginServices } from "./services";
import { failureText } from "../../core/api";
import { resendLabel, useCountdown } from "./useCountdown";
import { CODE_WAIT_S } from "./useLoginForm";

interface Props {
  account: { idents: Identity[] };
  /** The login proved no identity (a password login), so the bind asks for proof first. */
  proofFirst: boolean;
  appId: string | null;
  services: LoginServices;
  say(text: string): void;
  onClose(): void;
}

export function BindPhonePrompt({ account, proofFirst, appId, services, say, onClose }: Props) {
  const [phone, setPhone] = useState("");
  const [code, setCode] = useState("");
  const [error, setError] = useState("");
  const [left, startCountdown] = useCountdown();
  const [captcha, setCaptcha] = useState<CaptchaResult | null>(null);
  const [binding, setBinding] = useState(false);
  const sending = useRef(false);
  const phoneRef = useRef<HTMLInputElement>(null);
  const codeRef = useRef<HTMLInputElement>(null);
  const captchaRef = useRef<CaptchaSlotHandle>(null);
  const titleId = useId();
  const [proving, setProving] = useState(false);
  const proved = useRef(false);
  const guard = useProofGuard(() => {
    setBinding(false);
    setProving(true);
    return true;
  });

  useEffect(() => phoneRef.current?.focus(), []);
  useEscape(onClose);

  const sendCode = async () => {
    if (left > 0 || binding || sending.current) return;
    if (!isPhone(phone)) {
      setError("请输入正确的手机号");
      phoneRef.current?.focus();
      return;
    }
    if (appId && !captcha) {
      setError("先完成上面的安全验证");
      captchaRef.current?.nudge();
      return;
    }
    sending.current = true;
    setError("");
    try {
      await services.requestCode("phone", phoneDigits(phone), "bind", captcha ?? undefined);
      startCountdown(CODE_WAIT_S);
      codeRef.current?.focus();
    } catch (err) {
      setError(failureText(err));
    } finally {
      sending.current = false;
      setCaptcha(null);
    }
  };

  const bind = () => {
    setBinding(true);
    setError("");
    const digits = phoneDigits(phone);
    const guarded: GuardedAction = {
      action: () => services.bindIdentity("phone", digits, code),
      success() {
        setBinding(false);
        say(`已绑定 ${maskPhone(digits)}，下次可以手机号登录`);
        onClose();
      },
      failure(err) {
        setBinding(false);
        setError(failureText(err));
        setCode("");
      },
    };
    void (proofFirst && !proved.current ? guard.proveFirst(guarded) : guard.run(guarded));
  };

  const proofAccepted = () => {
    proved.current = true;
    setProving(false);
    setBinding(true);
    void guard.accepted();
  };

  const backToBind = () => {
    guard.forget();
    setProving(false);
  };

  const later = () => {
    say("好的，下次登录再提醒");
    onClose();
  };

  const canBind = isPhone(phone) && code.length === 6 && !binding;
  if (proving) {
    return (
      <Backdrop onClose={onClose} titleId={titleId}>
        <ProveStep account={account} appId={appId} services={services} onAccepted={proofAccepted} onBack={backToBind} />
      </Backdrop>
    );
  }
  return (
    <Backdrop onClose={onClose} titleId={titleId}>
        <p className="zorv-bind-text">绑上后，换台设备也能一键回来，Quenna不丢</p>
        <Field label="手机号" error="">
          {(wiring) => (
            <input
              {...wiring}
              ref={phoneRef}
              type="tel"
              autoComplete="tel"
              maxLength={13}
              placeholder="用于登录和找回"
              value={phone}
              onChange={(e) => setPhone(groupPhone(e.target.value))}
            />
          )}
        </Field>
        <CaptchaSlot ref={captchaRef} appId={appId} value={captcha} onChange={setCaptcha} say={setError} />
        <Field
          label="短信验证码"
          error=""
          aside={
            <button type="button" className="zorv-code-button" disabled={left > 0} onClick={() => void sendCode()}>
              {resendLabel(left, "获取验证码")}
            </button>
          }
        >
          {(wiring) => (
            <input
              {...wiring}
              ref={codeRef}
              type="text"
              inputMode="numeric"
              autoComplete="one-time-code"
              placeholder="6 位数字"
              value={code}
              onChange={(e) => setCode(codeDigits(e.target.value))}
            />
          )}
        </Field>
        <div className="zorv-bind-error" role="alert">
          {error}
        </div>
        <div className="zorv-bind-actions">
          <button type="button" className="zorv-link" onClick={later}>
            稍后再说
          </button>
          <button type="button" className="zorv-login-submit" disabled={!canBind} onClick={() => void bind()}>
            {binding ? (
              <>
                <Spinner />
                绑定中…
              </>
            ) : (
              "绑定"
            )}
          </button>
        </div>
    </Backdrop>
  );
}

function Backdrop({ titleId, onClose, children }: { titleId: string; onClose(): void; children: ReactNode }) {
  return (
    <div className="zorv-bind-backdrop" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div className="zorv-bind" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <h2 id={titleId} className="zorv-bind-title">
          绑一下手机号
        </h2>
        {children}
      </div>
    </div>
  );
}

interface ProveProps {
  account: { idents: Identity[] };
  appId: string | null;
  services: LoginServices;
  onAccepted(): void;
  onBack(): void;
}

/** The proof step inside the prompt: the code goes to the account's own e-mail (or phone). */
function ProveStep({ account, appId, services, onAccepted, onBack }: ProveProps) {
  const step = useVerifyStep({ account, appId, services, onAccepted });
  if (!step.target) {
    return (
      <>
        <p className="zorv-bind-text">这个账号还没有绑定邮箱或手机号，收不了验证码，绑不了手机号。</p>
        <div className="zorv-bind-actions">
          <button type="button" className="zorv-link" onClick={onBack}>
            知道了
          </button>
        </div>
      </>
    );
  }
  return (
    <>
      <p className="zorv-bind-text">为了账号安全，先验证一下是你本人。{step.sentTo}</p>
      {step.other && (
        <button type="button" className="zorv-link zorv-bind-switch" onClick={step.switchTarget}>
          收不到？改发到 {step.other.masked}
        </button>
      )}
      {step.needsCaptcha && (
        <CaptchaSlot key={step.which} appId={appId} value={step.captcha} onChange={step.onCaptcha} say={step.setError} />
      )}
      <CodeBoxes ref={step.boxes} label="身份验证码" onChange={step.setCode} />
      <div className="zorv-bind-error" role="alert">
        {step.error}
      </div>
      <div className="zorv-bind-actions">
        <button type="button" className="zorv-link" onClick={onBack}>
          返回
        </button>
        <button type="button" className="zorv-login-submit" disabled={!step.ready} onClick={() => void step.confirm()}>
          {step.confirming ? (
            <>
              <Spinner />
              验证中…
            </>
          ) : (
            "确认"
          )}
        </button>
      </div>
    </>
  );
}
