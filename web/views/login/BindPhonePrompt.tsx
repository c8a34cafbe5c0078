// The sheet offered after an e-mail login into an account without a phone. Closing it in any way
// lets the user in.
import { useEffect, useId, useRef, useState } from "react";
import { CaptchaSlot, type CaptchaResult, type CaptchaSlotHandle } from "./CaptchaSlot";
import { Field, Spinner } from "./Field";
import { codeDigits, groupPhone, isPhone, maskPhone, phoneDigits } from "./rules";
import { errorText, type LoginServices } from "./services";
import { resendLabel, useCountdown } from "./useCountdown";
import { CODE_WAIT_S } from "./useLoginForm";

interface Props {
  appId: string | null;
  services: LoginServices;
  say(text: string): void;
  onClose(): void;
}

export function BindPhonePrompt({ appId, services, say, onClose }: Props) {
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

  useEffect(() => phoneRef.current?.focus(), []);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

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
      setError(errorText(err));
    } finally {
      sending.current = false;
      setCaptcha(null);
    }
  };

  const bind = async () => {
    setBinding(true);
    setError("");
    const digits = phoneDigits(phone);
    try {
      await services.bindIdentity("phone", digits, code);
      say(`已绑定 ${maskPhone(digits)}，下次可以手机号登录`);
      onClose();
    } catch (err) {
      setError(errorText(err));
      setCode("");
    } finally {
      setBinding(false);
    }
  };

  const later = () => {
    say("好的，下次登录再提醒");
    onClose();
  };

  const canBind = isPhone(phone) && code.length === 6 && !binding;
  return (
    <div className="zorv-bind-backdrop" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div className="zorv-bind" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <h2 id={titleId} className="zorv-bind-title">
          绑一下手机号
        </h2>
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
      </div>
    </div>
  );
}
