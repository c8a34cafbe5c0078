// The two login cards. They draw the form state; every rule lives in useLoginForm.
import type { KeyboardEvent } from "react";
import { isComposing } from "../../theme/keys";
import { CaptchaSlot } from "./CaptchaSlot";
import { Field, Seal, Spinner } from "./Field";
import type { LoginForm } from "./useLoginForm";
import { resendLabel } from "./useCountdown";

/** Enter in the last field logs in, as in any sign-in form; not while an input method composes. */
const enterRuns = (action: () => void) => (e: KeyboardEvent<HTMLInputElement>) => {
  if (e.key === "Enter" && !isComposing(e)) {
    e.preventDefault();
    action();
  }
};

function NoteLine({ form }: { form: LoginForm }) {
  return (
    <div className={`zorv-note${form.note ? ` is-${form.note.kind}` : ""}`} aria-live="polite">
      {form.note?.text ?? ""}
    </div>
  );
}

function LoginButton({ form, onClick }: { form: LoginForm; onClick(): void }) {
  return (
    <button type="button" className="zorv-login-submit" onClick={onClick} disabled={form.busy}>
      {form.busy ? (
        <>
          <Spinner />
          登录中…
        </>
      ) : (
        "登录"
      )}
    </button>
  );
}

function AgreementLine({ form }: { form: LoginForm }) {
  return (
    <label className={`zorv-agree${form.agreeNudge ? " is-nudged" : ""}`}>
      <input type="checkbox" checked={form.agreed} onChange={(e) => form.setAgreed(e.target.checked)} />
      <span>我已阅读并同意《用户协议》和《隐私政策》</span>
    </label>
  );
}

function WeChatEntry() {
  return (
    <button type="button" className="zorv-wechat" disabled title="第 2 期开放">
      <svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true">
        <path d="M9.2 4.5C5.2 4.5 2 7.1 2 10.4c0 1.9 1 3.5 2.7 4.6l-.7 2.2 2.5-1.3c.9.3 1.8.4 2.7.4h.6a5.3 5.3 0 0 1-.2-1.4c0-3.1 3-5.6 6.8-5.6h.6c-.6-2.8-3.8-4.8-7.8-4.8z" />
        <path d="M22 14.7c0-2.7-2.7-4.9-6-4.9s-6 2.2-6 4.9 2.7 4.9 6 4.9c.7 0 1.4-.1 2-.3l2 1.1-.5-1.8c1.5-1 2.5-2.3 2.5-3.9z" />
      </svg>
      <span>微信登录</span>
      <span className="zorv-wechat-tag">第 2 期开放</span>
    </button>
  );
}

export function PhoneCard({ form, say }: { form: LoginForm; say(text: string): void }) {
  return (
    <section className="zorv-login-card" aria-label="登录">
      <Seal />
      <h1 className="zorv-login-title">今天，想记点什么？</h1>
      <p className="zorv-login-sub">手机号登录，Quenna都在</p>
      <Field label="手机号" error={form.errors.phone}>
        {(wiring) => (
          <input
            {...wiring}
            ref={form.refs.phone}
            type="tel"
            autoComplete="tel"
            inputMode="tel"
            maxLength={13}
            placeholder="用于登录和找回"
            value={form.phone}
            onChange={(e) => form.setPhone(e.target.value)}
          />
        )}
      </Field>
      <Field
        label="短信验证码"
        error={form.errors.code}
        aside={
          <button type="button" className="zorv-code-button" disabled={form.smsLeft > 0} onClick={() => void form.sendSmsCode()}>
            {resendLabel(form.smsLeft, "获取验证码")}
          </button>
        }
      >
        {(wiring) => (
          <input
            {...wiring}
            ref={form.refs.code}
            type="text"
            inputMode="numeric"
            autoComplete="one-time-code"
            placeholder="6 位数字"
            value={form.code}
            onChange={(e) => form.setCode(e.target.value)}
            onKeyDown={enterRuns(form.loginByPhone)}
          />
        )}
      </Field>
      <CaptchaSlot ref={form.refs.captcha} appId={form.appId} value={form.captcha} onChange={form.setCaptcha} say={say} />
      <LoginButton form={form} onClick={form.loginByPhone} />
      <NoteLine form={form} />
      <div className="zorv-or">
        <span>或</span>
      </div>
      <WeChatEntry />
      <button type="button" className="zorv-link" onClick={() => form.switchMode("email")}>
        老用户 · 邮箱密码登录
      </button>
      <AgreementLine form={form} />
    </section>
  );
}

export function EmailCard({ form }: { form: LoginForm }) {
  return (
    <section className="zorv-login-card" aria-label="老用户邮箱登录">
      <Seal />
      <h1 className="zorv-login-title">老用户登录</h1>
      <p className="zorv-login-sub">用原来的邮箱和密码进来</p>
      <Field label="邮箱" error={form.errors.email}>
        {(wiring) => (
          <input
            {...wiring}
            ref={form.refs.email}
            type="email"
            autoComplete="email"
            placeholder="注册时用的邮箱"
            value={form.email}
            onChange={(e) => form.setEmail(e.target.value)}
          />
        )}
      </Field>
      <Field label="密码" error={form.errors.password}>
        {(wiring) => (
          // One element for both uses, so it keeps the focus when e-mail-code mode starts.
          <input
            {...wiring}
            ref={form.refs.password}
            type={form.codeMode ? "text" : "password"}
            inputMode={form.codeMode ? "numeric" : undefined}
            autoComplete={form.codeMode ? "one-time-code" : "current-password"}
            placeholder={form.codeMode ? "输入邮件里的 6 位验证码" : "密码"}
            value={form.password}
            onChange={(e) => form.setPassword(e.target.value)}
            onKeyDown={enterRuns(form.loginByEmail)}
          />
        )}
      </Field>
      {!form.codeMode && (
        <button type="button" className="zorv-code-button is-wide" disabled={form.emailLeft > 0} onClick={() => void form.sendEmailCode()}>
          {resendLabel(form.emailLeft, "邮箱验证码")}
        </button>
      )}
      <LoginButton form={form} onClick={form.loginByEmail} />
      <NoteLine form={form} />
      <AgreementLine form={form} />
      <button type="button" className="zorv-link" onClick={() => form.switchMode("phone")}>
        ← 用手机号登录
      </button>
    </section>
  );
}
