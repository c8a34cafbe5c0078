// The captcha slot: shows whether the vendor challenge is passed and runs it on demand.
import { useImperativeHandle, useRef, useState, type KeyboardEvent, type Ref } from "react";
import { failureText } from "../../core/api";
import { loadCaptcha, type CaptchaAnswer } from "./captchaScript";

export interface CaptchaResult {
  ticket: string;
  randstr: string;
}

export interface CaptchaSlotHandle {
  /** Shakes the slot and starts the challenge. */
  nudge(): void;
}

interface Props {
  appId: string | null;
  value: CaptchaResult | null;
  onChange(result: CaptchaResult): void;
  say(text: string): void;
  label?: string;
  ref?: Ref<CaptchaSlotHandle>;
}

/** The message for a settled challenge that did not pass, or null when none is due. */
export function captchaFailureText(answer: CaptchaAnswer): string | null {
  if (answer.ret === 0 || answer.ret === 2) return null;
  return answer.errorMessage ? `安全验证没通过：${answer.errorMessage}` : "安全验证没通过，请再试一次";
}

export function CaptchaSlot({ appId, value, onChange, say, label = "完成安全验证", ref }: Props) {
  const running = useRef(false);
  const [shaking, setShaking] = useState(0);

  const start = async () => {
    if (!appId || value || running.current) return;
    running.current = true;
    try {
      const Captcha = await loadCaptcha();
      const answer = await new Promise<CaptchaAnswer>((resolve) => {
        new Captcha(appId, (a) => resolve(a)).show();
      });
      if (answer.ret === 0 && answer.ticket && answer.randstr) {
        onChange({ ticket: answer.ticket, randstr: answer.randstr });
      } else {
        const text = captchaFailureText(answer);
        if (text) say(text);
      }
    } catch (err) {
      say(failureText(err));
    } finally {
      running.current = false;
    }
  };

  useImperativeHandle(ref, () => ({
    nudge() {
      setShaking((n) => n + 1);
      void start();
    },
  }));

  if (!appId) {
    return <div className="zorv-captcha is-off">腾讯云验证码 · 等开通</div>;
  }
  if (value) {
    return <div className="zorv-captcha is-passed">已通过 · 可以获取短信验证码</div>;
  }
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      void start();
    }
  };
  return (
    <div
      key={shaking}
      className={`zorv-captcha is-ready${shaking ? " is-shaking" : ""}`}
      role="button"
      tabIndex={0}
      aria-label={label}
      onClick={() => void start()}
      onKeyDown={onKey}
    >
      <svg viewBox="0 0 24 24" width="16" height="16" aria-hidden="true" className="zorv-captcha-shield">
        <path d="M12 3l7 3v5c0 4.5-3 8.2-7 10-4-1.8-7-5.5-7-10V6l7-3z" />
        <path d="M9 12l2.2 2.2L15.5 10" />
      </svg>
      <span>点击完成验证</span>
    </div>
  );
}
