// "绑定手机号" / "绑定邮箱": the new identity's own code proves it belongs to the user.
import { useRef, useState } from "react";
import { CaptchaSlot, type CaptchaResult, type CaptchaSlotHandle } from "../login/CaptchaSlot";
import { groupPhone, isEmail, isPhone, phoneDigits } from "../login/rules";
import { failureText } from "../../core/api";
import { useCountdown } from "../login/useCountdown";
import { CODE_WAIT_S } from "../login/useLoginForm";
import { kindWord, type IdentKind } from "./accountText";
import { CodeBoxes, type CodeBoxesHandle } from "./CodeBoxes";
import { Sheet, SheetActions, SheetError } from "./Sheet";
import type { AccountServices } from "./services";
import type { Run } from "./useAccountPage";

interface Props {
  kind: IdentKind;
  appId: string | null;
  services: AccountServices;
  run: Run;
  say(text: string): void;
  onClose(): void;
}

export function BindSheet({ kind, appId, services, run, say, onClose }: Props) {
  const word = kindWord(kind);
  const isPhoneKind = kind === "phone";
  const [text, setText] = useState("");
  const [code, setCode] = useState("");
  const [error, setError] = useState("");
  const [captcha, setCaptcha] = useState<CaptchaResult | null>(null);
  const [binding, setBinding] = useState(false);
  const [left, startCountdown] = useCountdown();
  const sending = useRef(false);
  const boxes = useRef<CodeBoxesHandle>(null);
  const slot = useRef<CaptchaSlotHandle>(null);

  const target = isPhoneKind ? phoneDigits(text) : text.trim();
  const valid = isPhoneKind ? isPhone(text) : isEmail(text);

  const send = async () => {
    if (left > 0 || sending.current) return;
    if (!valid) {
      setError(`${word}格式不对`);
      return;
    }
    if (isPhoneKind && appId && !captcha) {
      setError("先完成上面的安全验证");
      slot.current?.nudge();
      return;
    }
    sending.current = true;
    setError("");
    try {
      await services.requestCode(kind, target, "bind", isPhoneKind ? captcha : null);
      startCountdown(CODE_WAIT_S);
      boxes.current?.focus();
    } catch (err) {
      setError(failureText(err));
    } finally {
      sending.current = false;
      if (isPhoneKind) setCaptcha(null);
    }
  };

  const confirm = async () => {
    if (!valid || code.length !== 6 || binding) return;
    setBinding(true);
    await run(
      () => services.bindIdentity(kind, target, code),
      () => {
        say(`已绑定${word}`);
        onClose();
      },
    );
    setBinding(false);
  };

  return (
    <Sheet title={`绑定${word}`} onClose={onClose}>
      <p className="zorv-acc-sheet-text">{`填你的${word}，验证码证明是你的。`}</p>
      <div className="zorv-acc-sheet-field">
        {isPhoneKind && <span className="zorv-acc-sheet-prefix">+86</span>}
        <input
          autoFocus
          type={isPhoneKind ? "tel" : "email"}
          inputMode={isPhoneKind ? "numeric" : "email"}
          maxLength={isPhoneKind ? 13 : undefined}
          placeholder={word}
          aria-label={word}
          value={text}
          onChange={(e) => {
            setText(isPhoneKind ? groupPhone(e.target.value) : e.target.value);
            setError("");
          }}
        />
      </div>
      {isPhoneKind && <CaptchaSlot ref={slot} appId={appId} value={captcha} onChange={setCaptcha} say={setError} />}
      <div className="zorv-acc-sheet-code-row">
        <CodeBoxes ref={boxes} label={`绑定${word}的验证码`} onChange={setCode} />
        <button type="button" className="zorv-acc-ghost" disabled={left > 0 || !valid} onClick={() => void send()}>
          {left > 0 ? `${left} 秒后重发` : "获取验证码"}
        </button>
      </div>
      <SheetError text={error} />
      <SheetActions confirm="确认绑定" ready={valid && code.length === 6 && !binding} onConfirm={() => void confirm()} onCancel={onClose} />
    </Sheet>
  );
}
