// State and rules of the Login page: both cards, the code requests, the login run and the
// hand-over to the Bind-phone prompt. The cards only draw what this hook holds.
import { useCallback, useEffect, useRef, useState } from "react";
import type { Identity } from "../../core/records";
import type { CaptchaResult, CaptchaSlotHandle } from "./CaptchaSlot";
import { codeDigits, emailEntryKind, groupPhone, isEmail, isPhone, phoneDigits } from "./rules";
import type { LoginServices } from "./services";
import { failureText } from "../../core/api";
import { useCountdown } from "./useCountdown";

export const CODE_WAIT_S = 60;
export const NOTE_MS = 3200;

export type Mode = "phone" | "email";
export type Note = { text: string; kind: "ok" | "err" } | null;
type FieldName = "phone" | "code" | "email" | "password";

export function useLoginForm(services: LoginServices, onDone: () => void, say: (text: string) => void) {
  const [mode, setMode] = useState<Mode>("phone");
  const [phone, setPhoneText] = useState("");
  const [code, setCodeText] = useState("");
  const [email, setEmailText] = useState("");
  const [password, setPasswordText] = useState("");
  const [codeMode, setCodeMode] = useState(false);
  const [agreed, setAgreedFlag] = useState(false);
  const [agreeNudge, setAgreeNudge] = useState(false);
  const [errors, setErrors] = useState<Record<FieldName, string>>({ phone: "", code: "", email: "", password: "" });
  const [note, setNote] = useState<Note>(null);
  const [busy, setBusy] = useState(false);
  const [leaving, setLeaving] = useState(false);
  const [smsLeft, startSms] = useCountdown();
  const [emailLeft, startEmail] = useCountdown();
  const [appId, setAppId] = useState<string | null>(null);
  const [captcha, setCaptcha] = useState<CaptchaResult | null>(null);
  // The account the bind-phone prompt is for; a password login has proved no identity, so the
  // prompt asks for a code to the account's e-mail before the bind.
  const [bindFor, setBindFor] = useState<{ account: { idents: Identity[] }; proofFirst: boolean } | null>(null);

  const refs = {
    phone: useRef<HTMLInputElement>(null),
    code: useRef<HTMLInputElement>(null),
    email: useRef<HTMLInputElement>(null),
    password: useRef<HTMLInputElement>(null),
    captcha: useRef<CaptchaSlotHandle>(null),
  };
  // Requests in flight: a second press while one runs must not send again.
  const sending = useRef({ sms: false, email: false, login: false });
  const noteTimers = useRef<ReturnType<typeof setTimeout>[]>([]);
  const pendingFocus = useRef<FieldName | null>(null);
  const phoneCodes = useRef(true);

  useEffect(() => {
    let live = true;
    services
      .captchaConfig()
      .then((c) => live && setAppId(c.appId || null))
      .catch(() => undefined);
    // A service that cannot send text messages opens on e-mail, unless a phone is being typed.
    services
      .codeKinds?.()
      .then((kinds) => {
        if (!live || kinds.includes("phone")) return;
        phoneCodes.current = false;
        if (!refs.phone.current?.value) {
          setMode("email");
          pendingFocus.current = "email";
        }
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [services]);

  useEffect(() => () => noteTimers.current.forEach(clearTimeout), []);

  // The phone field is where nearly everyone starts.
  useEffect(() => refs.phone.current?.focus(), []);

  // Fields that appear with a mode switch can only take focus after that render.
  useEffect(() => {
    if (pendingFocus.current) {
      refs[pendingFocus.current].current?.focus();
      pendingFocus.current = null;
    }
  });
  const focus = (field: FieldName) => {
    const el = refs[field].current;
    if (el) el.focus();
    else pendingFocus.current = field;
  };

  const setError = (field: FieldName, text: string) => setErrors((e) => (e[field] === text ? e : { ...e, [field]: text }));

  const showNote = useCallback((text: string, kind: "ok" | "err") => {
    setNote({ text, kind });
    noteTimers.current.push(setTimeout(() => setNote(null), NOTE_MS));
  }, []);

  const finishBinding = useCallback(() => {
    setBindFor(null);
    onDone();
  }, [onDone]);

  const agreementGiven = () => {
    if (agreed) return true;
    setAgreeNudge(true);
    say("先勾选同意《用户协议》和《隐私政策》");
    return false;
  };

  const runLogin = async (request: () => Promise<unknown>, phoneCheck: boolean, byPassword = false) => {
    if (sending.current.login) return;
    sending.current.login = true;
    setBusy(true);
    try {
      await request();
      setLeaving(true);
      const pulled = await services.pullAll();
      if (!pulled.live) throw new Error(pulled.error || "连接服务器失败");
      // Binding a phone needs a text message, which this service may not be able to send.
      if (phoneCheck && phoneCodes.current) {
        const account = await services.fetchAccount().catch(() => null);
        if (account && !account.idents.some((i) => i.kind === "phone")) {
          setBindFor({ account, proofFirst: byPassword });
          return;
        }
      }
      onDone();
    } catch (err) {
      setLeaving(false);
      say(failureText(err));
    } finally {
      sending.current.login = false;
      setBusy(false);
    }
  };

  const sendSmsCode = async () => {
    if (smsLeft > 0 || sending.current.sms) return;
    if (!isPhone(phone)) {
      setError("phone", "请输入正确的手机号");
      focus("phone");
      return;
    }
    setError("phone", "");
    if (appId && !captcha) {
      showNote("请先完成上面的滑块安全验证", "err");
      refs.captcha.current?.nudge();
      return;
    }
    sending.current.sms = true;
    try {
      await services.requestCode("phone", phoneDigits(phone), "login", captcha ?? undefined);
      setNote(null);
      startSms(CODE_WAIT_S);
      focus("code");
    } catch (err) {
      showNote(failureText(err), "err");
    } finally {
      sending.current.sms = false;
      setCaptcha(null);
    }
  };

  const loginByPhone = () => {
    const phoneOk = isPhone(phone);
    let ok = true;
    if (!phoneOk) {
      setError("phone", "请输入正确的手机号");
      focus("phone");
      ok = false;
    }
    if (code.length !== 6) {
      setError("code", "请输入 6 位短信验证码");
      if (phoneOk) focus("code");
      ok = false;
    }
    if (appId && !captcha) {
      showNote("请先完成上面的滑块安全验证", "err");
      refs.captcha.current?.nudge();
      ok = false;
    }
    if (!ok || !agreementGiven()) return;
    void runLogin(() => services.loginWithCode("phone", phoneDigits(phone), code, true), false);
  };

  const sendEmailCode = async () => {
    if (emailLeft > 0 || sending.current.email) return;
    if (!isEmail(email)) {
      setError("email", "请输入正确的邮箱");
      focus("email");
      return;
    }
    sending.current.email = true;
    try {
      await services.requestCode("email", email.trim(), "login");
      startEmail(CODE_WAIT_S);
      setCodeMode(true);
      setPasswordText("");
      showNote("验证码已发到邮箱", "ok");
      focus("password");
    } catch (err) {
      showNote(failureText(err), "err");
    } finally {
      sending.current.email = false;
    }
  };

  const loginByEmail = () => {
    if (!isEmail(email)) {
      setError("email", "请输入正确的邮箱");
      focus("email");
      return;
    }
    const entry = emailEntryKind(codeMode, password);
    if (entry === "too-short") {
      setError("password", "填密码（至少 8 位），或填 6 位邮箱验证码");
      focus("password");
      return;
    }
    const address = email.trim();
    if (entry === "code") {
      if (!agreementGiven()) return;
      void runLogin(() => services.loginWithCode("email", address, password, true), true);
    } else {
      void runLogin(() => services.loginWithPassword(address, password), true, true);
    }
  };

  return {
    mode,
    phone,
    code,
    email,
    password,
    codeMode,
    agreed,
    agreeNudge,
    errors,
    note,
    busy,
    leaving,
    smsLeft,
    emailLeft,
    appId,
    captcha,
    bindOpen: bindFor !== null,
    bindFor,
    refs,
    setPhone(text: string) {
      setPhoneText(groupPhone(text));
      setError("phone", "");
    },
    setCode(text: string) {
      setCodeText(codeDigits(text));
      setError("code", "");
    },
    setEmail(text: string) {
      setEmailText(text);
      setCodeMode(false);
      setError("email", "");
    },
    setPassword(text: string) {
      setPasswordText(text);
      setError("password", "");
    },
    setAgreed(on: boolean) {
      setAgreedFlag(on);
      setAgreeNudge(false);
    },
    setCaptcha,
    switchMode(next: Mode) {
      setMode(next);
      focus(next === "phone" ? "phone" : "email");
    },
    sendSmsCode,
    loginByPhone,
    sendEmailCode,
    loginByEmail,
    finishBinding,
  };
}

export type LoginForm = ReturnType<typeof useLoginForm>;
