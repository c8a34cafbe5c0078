import { afterEach, describe, expect, it } from "vitest";
import { isTrustedScriptUrl, loadCaptcha, resetCaptchaLoader } from "./captchaScript";

afterEach(() => {
  delete window.__ZORV_CONFIG__;
  resetCaptchaLoader();
  document.head.querySelectorAll("script").forEach((s) => s.remove());
});

describe("captcha script address", () => {
  it.each([
    ["https://captcha.example.com/TCaptcha.js", true],
    ["http://127.0.0.1:8080/fake.js", true],
    ["http://localhost/fake.js", true],
    ["http://captcha.example.com/TCaptcha.js", false],
    ["javascript:alert(1)", false],
    ["data:text/javascript,alert(1)", false],
    ["//captcha.example.com/TCaptcha.js", false],
    ["", false],
  ])("%j may be loaded: %s", (address, ok) => {
    expect(isTrustedScriptUrl(address)).toBe(ok);
  });

  it("adds no script for an address that is not HTTPS", async () => {
    window.__ZORV_CONFIG__ = { captchaScriptUrl: "http://captcha.example.com/TCaptcha.js" };
    await expect(loadCaptcha()).rejects.toThrow("验证码脚本加载失败");
    expect(document.head.querySelector("script")).toBeNull();
  });

  it("adds the script once for callers that ask while it loads", async () => {
    window.__ZORV_CONFIG__ = { captchaScriptUrl: "https://captcha.example.com/TCaptcha.js" };
    const first = loadCaptcha();
    const second = loadCaptcha();
    expect(document.head.querySelectorAll("script")).toHaveLength(1);
    const ctor = class {
      show() {}
    };
    (window as unknown as { TencentCaptcha: unknown }).TencentCaptcha = ctor;
    document.head.querySelector("script")!.dispatchEvent(new Event("load"));
    expect(await first).toBe(ctor);
    expect(await second).toBe(ctor);
    delete (window as unknown as { TencentCaptcha?: unknown }).TencentCaptcha;
  });

  it("reports a script that loads without the constructor", async () => {
    window.__ZORV_CONFIG__ = { captchaScriptUrl: "https://captcha.example.com/TCaptcha.js" };
    const pending = loadCaptcha();
    document.head.querySelector("script")!.dispatchEvent(new Event("load"));
    await expect(pending).rejects.toThrow(/^验证码脚本加载失败$/);
  });
});
