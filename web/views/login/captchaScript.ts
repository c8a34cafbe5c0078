// Loads the captcha vendor's script once, on first need. Its address is a setting:
// window.__ZORV_CONFIG__.captchaScriptUrl overrides the vendor's published address.

export interface CaptchaAnswer {
  ret: number;
  ticket?: string;
  randstr?: string;
  errorMessage?: string;
}

export interface CaptchaChallenge {
  show(): void;
}

export type CaptchaConstructor = new (appId: string, callback: (answer: CaptchaAnswer) => void) => CaptchaChallenge;

const globals = () => window as unknown as { TencentCaptcha?: CaptchaConstructor };

export const DEFAULT_CAPTCHA_SCRIPT_URL: string = __DEFAULT_CAPTCHA_SCRIPT_URL__;

export function captchaScriptUrl(): string {
  return window.__ZORV_CONFIG__?.captchaScriptUrl || DEFAULT_CAPTCHA_SCRIPT_URL;
}

export class CaptchaLoadError extends Error {}

/** Code from elsewhere runs in the page only over HTTPS (plain HTTP only from this machine). */
export function isTrustedScriptUrl(address: string): boolean {
  try {
    const url = new URL(address);
    if (url.protocol === "https:") return true;
    return url.protocol === "http:" && ["127.0.0.1", "localhost", "[::1]"].includes(url.hostname);
  } catch {
    return false;
  }
}

let loading: Promise<CaptchaConstructor> | null = null;

/** The vendor constructor; the script is added once and shared, and loaded again after a failure. */
export function loadCaptcha(): Promise<CaptchaConstructor> {
  const existing = globals().TencentCaptcha;
  if (existing) return Promise.resolve(existing);
  const address = captchaScriptUrl();
  if (!isTrustedScriptUrl(address)) return Promise.reject(new CaptchaLoadError("验证码脚本加载失败"));
  if (!loading) {
    loading = new Promise<CaptchaConstructor>((resolve, reject) => {
      const script = document.createElement("script");
      script.src = address;
      script.async = true;
      script.onload = () => {
        const ctor = globals().TencentCaptcha;
        if (ctor) resolve(ctor);
        else {
          loading = null;
          reject(new CaptchaLoadError("验证码脚本加载失败"));
        }
      };
      script.onerror = () => {
        loading = null;
        script.remove();
        reject(new CaptchaLoadError("验证码脚本加载失败，看看网络"));
      };
      document.head.appendChild(script);
    });
  }
  return loading;
}

/** For tests: forget a pending or finished load. */
export function resetCaptchaLoader(): void {
  loading = null;
}
