import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ToastProvider } from "../toast/Toast";
import { resetCaptchaLoader, type CaptchaAnswer } from "./captchaScript";
import { LoginPage } from "./LoginPage";
import type { LoginServices } from "./services";

const PHONE = { kind: "phone", value: "13800138000", masked: "138****8000" } as const;
const EMAIL = { kind: "email", value: "old@example.com", masked: "o***@example.com" } as const;

function fakeServices(overrides: Partial<LoginServices> = {}) {
  return {
    captchaConfig: vi.fn(async () => ({ appId: null as string | null })),
    requestCode: vi.fn(async () => undefined),
    loginWithCode: vi.fn(async () => false),
    loginWithPassword: vi.fn(async () => undefined),
    fetchAccount: vi.fn(async () => ({ idents: [PHONE, EMAIL] })),
    verifyIdentity: vi.fn(async () => undefined),
    bindIdentity: vi.fn(async () => undefined),
    pullAll: vi.fn(async () => ({ live: true })),
    ...overrides,
  } satisfies LoginServices;
}

function renderLogin(services: LoginServices) {
  const onDone = vi.fn();
  const user = userEvent.setup();
  render(
    <ToastProvider>
      <LoginPage services={services} onDone={onDone} />
    </ToastProvider>,
  );
  return { user, onDone };
}

const toastText = () => screen.getAllByRole("status").map((el) => el.textContent).join("|");

/** A stand-in for the vendor's challenge: each show() settles with the next queued answer. */
function installCaptcha(...answers: CaptchaAnswer[]) {
  const shown: string[] = [];
  (window as unknown as { TencentCaptcha: unknown }).TencentCaptcha = class {
    constructor(
      private appId: string,
      private callback: (a: CaptchaAnswer) => void,
    ) {}
    show() {
      shown.push(this.appId);
      const answer = answers.shift() ?? { ret: 2 };
      queueMicrotask(() => this.callback(answer));
    }
  };
  return shown;
}

beforeEach(() => {
  resetCaptchaLoader();
});
afterEach(() => {
  cleanup();
  delete (window as unknown as { TencentCaptcha?: unknown }).TencentCaptcha;
});

describe("phone card", () => {
  it("regroups the phone number at every keystroke and drops a 12th digit", async () => {
    const { user } = renderLogin(fakeServices());
    const field = screen.getByLabelText("手机号") as HTMLInputElement;
    await user.type(field, "138-0013");
    expect(field.value).toBe("138 0013");
    await user.type(field, "80009");
    expect(field.value).toBe("138 0013 8000");
  });

  it("sends the SMS code once when pressed twice within 60 s", async () => {
    const services = fakeServices();
    const { user } = renderLogin(services);
    await user.type(screen.getByLabelText("手机号"), "13800138000");
    const button = screen.getByRole("button", { name: "获取验证码" });
    await user.click(button);
    expect(document.activeElement).toBe(screen.getByLabelText("短信验证码"));
    await user.click(button);
    expect(services.requestCode).toHaveBeenCalledTimes(1);
    expect(services.requestCode).toHaveBeenCalledWith("phone", "13800138000", "login", undefined);
    expect(button.textContent).toMatch(/^重发（(60|59)s）$/);
  });

  it("sends once when pressed twice while the request is still on its way", async () => {
    let release!: () => void;
    const services = fakeServices({ requestCode: vi.fn(() => new Promise<void>((r) => (release = r))) });
    const { user } = renderLogin(services);
    await user.type(screen.getByLabelText("手机号"), "13800138000");
    const button = screen.getByRole("button", { name: "获取验证码" });
    await user.click(button);
    await user.click(button);
    await act(async () => release());
    expect(services.requestCode).toHaveBeenCalledTimes(1);
  });

  it("rejects a short phone number without sending and shows the service's text on failure", async () => {
    const services = fakeServices({ requestCode: vi.fn(async () => Promise.reject(new Error("发送太频繁，请稍后再试"))) });
    const { user } = renderLogin(services);
    const phone = screen.getByLabelText("手机号");
    await user.type(phone, "1380013800");
    await user.click(screen.getByRole("button", { name: "获取验证码" }));
    expect(services.requestCode).not.toHaveBeenCalled();
    expect(screen.getByText("请输入正确的手机号")).toBeTruthy();
    expect(document.activeElement).toBe(phone);
    await user.type(phone, "0");
    expect(screen.queryByText("请输入正确的手机号")).toBeNull();
    await user.click(screen.getByRole("button", { name: "获取验证码" }));
    expect(await screen.findByText("发送太频繁，请稍后再试")).toBeTruthy();
    expect(screen.getByRole("button", { name: "获取验证码" })).toBeTruthy(); // no countdown after a failure
  });

  it("shows every field error at once and sends nothing", async () => {
    const services = fakeServices();
    const { user } = renderLogin(services);
    await user.type(screen.getByLabelText("短信验证码"), "12a3");
    expect((screen.getByLabelText("短信验证码") as HTMLInputElement).value).toBe("123");
    await user.click(screen.getByRole("button", { name: "登录" }));
    expect(screen.getByText("请输入正确的手机号")).toBeTruthy();
    expect(screen.getByText("请输入 6 位短信验证码")).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByLabelText("手机号"));
    expect(services.loginWithCode).not.toHaveBeenCalled();
  });

  it("does not log in with a code until the agreement is ticked", async () => {
    const services = fakeServices({ loginWithCode: vi.fn(async () => true) });
    const { user, onDone } = renderLogin(services);
    await user.type(screen.getByLabelText("手机号"), "13800138000");
    await user.type(screen.getByLabelText("短信验证码"), "123456");
    await user.click(screen.getByRole("button", { name: "登录" }));
    expect(services.loginWithCode).not.toHaveBeenCalled();
    expect(toastText()).toContain("先勾选同意《用户协议》和《隐私政策》");
    const agreement = screen.getByRole("checkbox");
    expect(agreement.closest("label")!.className).toContain("is-nudged");

    await user.click(agreement);
    expect(agreement.closest("label")!.className).not.toContain("is-nudged");
    await user.click(screen.getByRole("button", { name: "登录" }));
    expect(services.loginWithCode).toHaveBeenCalledWith("phone", "13800138000", "123456", true);
    await waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
    expect(services.fetchAccount).not.toHaveBeenCalled(); // phone logins skip the phone check
  });
});

describe("Enter in the last field", () => {
  it("logs in from the code field and the password field, but not while an input method composes", async () => {
    const services = fakeServices();
    const { user } = renderLogin(services);
    await user.click(screen.getByRole("checkbox"));
    await user.type(screen.getByLabelText("手机号"), "13800138000");
    const code = screen.getByLabelText("短信验证码");
    await user.type(code, "123456");
    fireEvent.keyDown(code, { key: "Enter", keyCode: 229 });
    expect(services.loginWithCode).not.toHaveBeenCalled();
    await user.type(code, "{Enter}");
    expect(services.loginWithCode).toHaveBeenCalledWith("phone", "13800138000", "123456", true);
    cleanup();

    const second = fakeServices();
    const r = renderLogin(second);
    await r.user.click(screen.getByRole("button", { name: "老用户 · 邮箱密码登录" }));
    await r.user.type(screen.getByLabelText("邮箱"), "old@example.com");
    await r.user.type(screen.getByLabelText("密码"), "hunter22{Enter}");
    expect(second.loginWithPassword).toHaveBeenCalledWith("old@example.com", "hunter22");
  });
});

describe("which card opens", () => {
  it.each([
    { kinds: ["email"], opens: "邮箱" },
    { kinds: ["phone", "email"], opens: "手机号" },
  ] as const)("opens on $opens when the service sends $kinds", async ({ kinds, opens }) => {
    renderLogin(fakeServices({ codeKinds: vi.fn(async () => [...kinds]) }));
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText(opens, { exact: true })));
  });
});

describe("e-mail card", () => {
  async function openEmailCard(services: LoginServices) {
    const r = renderLogin(services);
    await r.user.click(screen.getByRole("button", { name: "老用户 · 邮箱密码登录" }));
    expect(document.activeElement).toBe(screen.getByLabelText("邮箱"));
    return r;
  }

  it("logs in with a password without the agreement", async () => {
    const services = fakeServices();
    const { user, onDone } = await openEmailCard(services);
    await user.type(screen.getByLabelText("邮箱"), " old@example.com ");
    await user.type(screen.getByLabelText("密码"), "hunter22");
    await user.click(screen.getByRole("button", { name: "登录" }));
    expect(services.loginWithPassword).toHaveBeenCalledWith("old@example.com", "hunter22");
    await waitFor(() => expect(onDone).toHaveBeenCalled());
  });

  it.each([
    ["123456", "code"],
    ["654321x", "password"],
    ["abcdef", "password"],
  ])("in e-mail-code mode treats %j as a %s", async (entry, kind) => {
    const services = fakeServices();
    const { user, onDone } = await openEmailCard(services);
    await user.type(screen.getByLabelText("邮箱"), "old@example.com");
    await user.click(screen.getByRole("button", { name: "邮箱验证码" }));
    expect(services.requestCode).toHaveBeenCalledWith("email", "old@example.com", "login");
    const field = screen.getByLabelText("密码") as HTMLInputElement;
    expect(field.placeholder).toBe("输入邮件里的 6 位验证码");
    expect(document.activeElement).toBe(field);
    expect(screen.getByText("验证码已发到邮箱")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /邮箱验证码|重发/ })).toBeNull();
    await user.click(screen.getByRole("checkbox"));
    await user.type(field, entry);
    await user.click(screen.getByRole("button", { name: "登录" }));
    if (kind === "code") {
      expect(services.loginWithCode).toHaveBeenCalledWith("email", "old@example.com", entry, true);
      expect(services.loginWithPassword).not.toHaveBeenCalled();
    } else {
      expect(services.loginWithPassword).toHaveBeenCalledWith("old@example.com", entry);
      expect(services.loginWithCode).not.toHaveBeenCalled();
    }
    await waitFor(() => expect(onDone).toHaveBeenCalled());
  });

  it("refuses a bad address and a short entry, and leaves code mode when the address is edited", async () => {
    const services = fakeServices();
    const { user } = await openEmailCard(services);
    await user.click(screen.getByRole("button", { name: "登录" }));
    expect(screen.getByText("请输入正确的邮箱")).toBeTruthy();
    await user.type(screen.getByLabelText("邮箱"), "old@example.com");
    expect(screen.queryByText("请输入正确的邮箱")).toBeNull();
    await user.click(screen.getByRole("button", { name: "邮箱验证码" }));
    await user.type(screen.getByLabelText("密码"), "12345");
    await user.click(screen.getByRole("button", { name: "登录" }));
    expect(screen.getByText("填密码（至少 8 位），或填 6 位邮箱验证码")).toBeTruthy();
    await user.type(screen.getByLabelText("邮箱"), "m");
    expect((screen.getByLabelText("密码") as HTMLInputElement).type).toBe("password");
    expect(services.loginWithCode).not.toHaveBeenCalled();
    expect(services.loginWithPassword).not.toHaveBeenCalled();
  });
});

describe("running a login", () => {
  it("returns to the form with the pull's error when the first pull fails", async () => {
    const services = fakeServices({ pullAll: vi.fn(async () => ({ live: false, error: "连接超时，请检查网络后重试" })) });
    const { user, onDone } = renderLogin(services);
    await user.click(screen.getByRole("button", { name: "老用户 · 邮箱密码登录" }));
    await user.type(screen.getByLabelText("邮箱"), "old@example.com");
    await user.type(screen.getByLabelText("密码"), "hunter22");
    await user.click(screen.getByRole("button", { name: "登录" }));
    await waitFor(() => expect(toastText()).toContain("连接超时，请检查网络后重试"));
    expect(screen.queryByText("欢迎回来")).toBeNull();
    expect(screen.getByRole("button", { name: "登录" })).toBeTruthy();
    expect(onDone).not.toHaveBeenCalled();
  });

  it("cuts a long service error to 80 characters in the Toast", async () => {
    const long = "错".repeat(100);
    const services = fakeServices({ loginWithPassword: vi.fn(async () => Promise.reject(new Error(long))) });
    const { user } = renderLogin(services);
    await user.click(screen.getByRole("button", { name: "老用户 · 邮箱密码登录" }));
    await user.type(screen.getByLabelText("邮箱"), "old@example.com");
    await user.type(screen.getByLabelText("密码"), "hunter22");
    await user.click(screen.getByRole("button", { name: "登录" }));
    await waitFor(() => expect(toastText()).toContain("错".repeat(80)));
    expect(toastText()).not.toContain("错".repeat(81));
    expect(services.pullAll).not.toHaveBeenCalled();
  });

  it("shows the welcome while the first pull runs and falls back to '连接服务器失败'", async () => {
    let finish!: (r: { live: boolean }) => void;
    const services = fakeServices({ pullAll: vi.fn(() => new Promise<{ live: boolean }>((r) => (finish = r))) });
    const { user } = renderLogin(services);
    await user.click(screen.getByRole("button", { name: "老用户 · 邮箱密码登录" }));
    await user.type(screen.getByLabelText("邮箱"), "old@example.com");
    await user.type(screen.getByLabelText("密码"), "hunter22");
    await user.click(screen.getByRole("button", { name: "登录" }));
    expect(await screen.findByText("欢迎回来")).toBeTruthy();
    expect(screen.getByText("正在同步数据…")).toBeTruthy();
    await act(async () => finish({ live: false }));
    expect(toastText()).toContain("连接服务器失败");
  });
});

describe("bind-phone prompt", () => {
  // A code login proved the e-mail; a password login proved nothing, so its bind asks for proof.
  async function emailLoginWithoutPhone(services: LoginServices, by: "code" | "password" = "code") {
    const r = renderLogin(services);
    await r.user.click(screen.getByRole("button", { name: "老用户 · 邮箱密码登录" }));
    await r.user.type(screen.getByLabelText("邮箱"), "old@example.com");
    if (by === "code") {
      await r.user.click(screen.getByRole("button", { name: "邮箱验证码" }));
      await r.user.type(screen.getByLabelText("密码"), "246810");
      await r.user.click(screen.getByRole("checkbox"));
    } else {
      await r.user.type(screen.getByLabelText("密码"), "hunter22");
    }
    await r.user.click(screen.getByRole("button", { name: "登录" }));
    await screen.findByRole("dialog", { name: "绑一下手机号" });
    expect(r.onDone).not.toHaveBeenCalled();
    return r;
  }
  const noPhone = () => fakeServices({ fetchAccount: vi.fn(async () => ({ idents: [EMAIL] })) });

  async function fillPhoneAndCode(user: ReturnType<typeof userEvent.setup>) {
    await user.type(screen.getByRole("dialog").querySelector("input[type=tel]")!, "13900139000");
    await user.click(screen.getByRole("button", { name: "获取验证码" }));
    await user.type(screen.getByPlaceholderText("6 位数字"), "654321");
  }
  const typeIdentityCode = async (user: ReturnType<typeof userEvent.setup>, code: string) =>
    user.type(screen.getAllByLabelText(/^第 \d 位$/)[0], code);

  it("after a password login asks for a code to the account's e-mail first, then binds", async () => {
    const services = noPhone();
    const { user, onDone } = await emailLoginWithoutPhone(services, "password");
    await fillPhoneAndCode(user);
    await user.click(screen.getByRole("button", { name: "绑定" }));
    expect(services.bindIdentity).not.toHaveBeenCalled();
    expect(await screen.findByText(/验证码会发到 o\*\*\*@example\.com。/)).toBeTruthy();
    expect(services.requestCode).toHaveBeenLastCalledWith("email", "old@example.com", "verify", null);
    const confirm = screen.getByRole("button", { name: "确认" }) as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    await typeIdentityCode(user, "135790");
    await user.click(confirm);
    expect(services.verifyIdentity).toHaveBeenCalledWith("email", "old@example.com", "135790");
    await waitFor(() => expect(services.bindIdentity).toHaveBeenCalledWith("phone", "13900139000", "654321"));
    await waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
    expect(toastText()).toContain("已绑定 139****9000，下次可以手机号登录");
  });

  it("keeps a refused identity code in the step and goes back to the form with nothing bound", async () => {
    const services = noPhone();
    vi.mocked(services.verifyIdentity).mockRejectedValueOnce(new Error("验证码不对或已过期"));
    const { user, onDone } = await emailLoginWithoutPhone(services, "password");
    await fillPhoneAndCode(user);
    await user.click(screen.getByRole("button", { name: "绑定" }));
    await typeIdentityCode(user, "111111");
    await user.click(screen.getByRole("button", { name: "确认" }));
    expect(await screen.findByText("验证码不对或已过期")).toBeTruthy();
    expect(screen.getAllByLabelText(/^第 \d 位$/).map((b) => (b as HTMLInputElement).value).join("")).toBe("");
    await user.click(screen.getByRole("button", { name: "返回" }));
    expect((screen.getByRole("dialog").querySelector("input[type=tel]") as HTMLInputElement).value).toBe("139 0013 9000");
    expect((screen.getByPlaceholderText("6 位数字") as HTMLInputElement).value).toBe("654321");
    expect(services.bindIdentity).not.toHaveBeenCalled();
    expect(onDone).not.toHaveBeenCalled();
  });

  it("turns to the proof step when the service asks for one, and binds after it", async () => {
    const services = noPhone();
    vi.mocked(services.bindIdentity).mockRejectedValueOnce(Object.assign(new Error("为了账号安全，请先验证身份"), { needVerify: true }));
    const { user, onDone } = await emailLoginWithoutPhone(services, "code");
    await fillPhoneAndCode(user);
    await user.click(screen.getByRole("button", { name: "绑定" }));
    expect(await screen.findByText(/验证码会发到 o\*\*\*@example\.com。/)).toBeTruthy();
    expect(screen.queryByText("为了账号安全，请先验证身份")).toBeNull();
    await typeIdentityCode(user, "135790");
    await user.click(screen.getByRole("button", { name: "确认" }));
    await waitFor(() => expect(services.bindIdentity).toHaveBeenCalledTimes(2));
    expect(services.bindIdentity).toHaveBeenLastCalledWith("phone", "13900139000", "654321");
    await waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
  });

  it("binds the phone, says so and lets the user in", async () => {
    const services = noPhone();
    const { user, onDone } = await emailLoginWithoutPhone(services);
    const dialog = screen.getByRole("dialog");
    const bind = screen.getByRole("button", { name: "绑定" }) as HTMLButtonElement;
    expect(bind.disabled).toBe(true);
    await user.type(dialog.querySelector("input[type=tel]")!, "13900139000");
    await user.click(screen.getByRole("button", { name: "获取验证码" }));
    expect(services.requestCode).toHaveBeenCalledWith("phone", "13900139000", "bind", undefined);
    await user.type(screen.getByPlaceholderText("6 位数字"), "654321");
    expect(bind.disabled).toBe(false);
    await user.click(bind);
    expect(services.bindIdentity).toHaveBeenCalledWith("phone", "13900139000", "654321");
    await waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
    expect(toastText()).toContain("已绑定 139****9000，下次可以手机号登录");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("keeps the focus where the user is typing when the page redraws behind it", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      await emailLoginWithoutPhone(noPhone());
      const code = screen.getByPlaceholderText("6 位数字");
      act(() => code.focus());
      // The page re-reads the time of day every minute and redraws.
      await act(async () => vi.advanceTimersByTime(61_000));
      expect(document.activeElement).toBe(code);
    } finally {
      vi.useRealTimers();
    }
  });

  it("shows a failed bind in its own error line and empties the code", async () => {
    const services = noPhone();
    vi.mocked(services.bindIdentity).mockRejectedValueOnce(new Error("验证码不对"));
    const { user, onDone } = await emailLoginWithoutPhone(services);
    await user.type(screen.getByRole("dialog").querySelector("input[type=tel]")!, "13900139000");
    await user.type(screen.getByPlaceholderText("6 位数字"), "111111");
    await user.click(screen.getByRole("button", { name: "绑定" }));
    expect(await screen.findByText("验证码不对")).toBeTruthy();
    expect((screen.getByPlaceholderText("6 位数字") as HTMLInputElement).value).toBe("");
    expect(onDone).not.toHaveBeenCalled();
  });

  it.each([
    ["稍后再说", "好的，下次登录再提醒"],
    ["Escape", ""],
    ["backdrop", ""],
  ])("closing by %s lets the user in", async (how, toast) => {
    const { user, onDone } = await emailLoginWithoutPhone(noPhone());
    if (how === "Escape") await user.keyboard("{Escape}");
    else if (how === "backdrop") await user.click(screen.getByRole("dialog").parentElement!);
    else await user.click(screen.getByRole("button", { name: how }));
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog")).toBeNull();
    if (toast) expect(toastText()).toContain(toast);
  });

  it("is skipped when the account already has a phone", async () => {
    const services = fakeServices();
    const { user, onDone } = renderLogin(services);
    await user.click(screen.getByRole("button", { name: "老用户 · 邮箱密码登录" }));
    await user.type(screen.getByLabelText("邮箱"), "old@example.com");
    await user.type(screen.getByLabelText("密码"), "hunter22");
    await user.click(screen.getByRole("button", { name: "登录" }));
    await waitFor(() => expect(onDone).toHaveBeenCalled());
    expect(services.fetchAccount).toHaveBeenCalled();
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("captcha", () => {
  const withCaptcha = () => fakeServices({ captchaConfig: vi.fn(async () => ({ appId: "app-1" })) });

  it("reads '腾讯云验证码 · 等开通' without an appId and asks for nothing", async () => {
    const services = fakeServices();
    const { user } = renderLogin(services);
    expect(await screen.findByText("腾讯云验证码 · 等开通")).toBeTruthy();
    await user.type(screen.getByLabelText("手机号"), "13800138000");
    await user.click(screen.getByRole("button", { name: "获取验证码" }));
    expect(services.requestCode).toHaveBeenCalledTimes(1);
  });

  it("drops the captcha result after every code request, sent or failed", async () => {
    const shown = installCaptcha(
      { ret: 0, ticket: "t1", randstr: "r1" },
      { ret: 0, ticket: "t2", randstr: "r2" },
    );
    const services = withCaptcha();
    vi.mocked(services.requestCode).mockRejectedValueOnce(new Error("验证没过"));
    const { user } = renderLogin(services);
    await user.type(screen.getByLabelText("手机号"), "13800138000");

    // No result yet: the note asks for the challenge and the slot starts it.
    await user.click(screen.getByRole("button", { name: "获取验证码" }));
    expect(services.requestCode).not.toHaveBeenCalled();
    expect(screen.getByText("请先完成上面的滑块安全验证")).toBeTruthy();
    expect(await screen.findByText("已通过 · 可以获取短信验证码")).toBeTruthy();
    expect(shown).toEqual(["app-1"]);

    await user.click(screen.getByRole("button", { name: "获取验证码" }));
    expect(services.requestCode).toHaveBeenLastCalledWith("phone", "13800138000", "login", { ticket: "t1", randstr: "r1" });
    expect(await screen.findByRole("button", { name: "完成安全验证" })).toBeTruthy(); // dropped after the failure

    await user.click(screen.getByRole("button", { name: "完成安全验证" }));
    await screen.findByText("已通过 · 可以获取短信验证码");
    await user.click(screen.getByRole("button", { name: "获取验证码" }));
    expect(services.requestCode).toHaveBeenLastCalledWith("phone", "13800138000", "login", { ticket: "t2", randstr: "r2" });
    expect(await screen.findByRole("button", { name: "完成安全验证" })).toBeTruthy(); // dropped after success too

    // The login itself then needs a fresh pass, and carries no captcha result.
    await user.type(screen.getByLabelText("短信验证码"), "123456");
    await user.click(screen.getByRole("checkbox"));
    await user.click(screen.getByRole("button", { name: "登录" }));
    expect(services.loginWithCode).not.toHaveBeenCalled();
    expect(screen.getByText("请先完成上面的滑块安全验证")).toBeTruthy();
  });

  it.each([
    [{ ret: 2 }, ""],
    [{ ret: 0 }, ""],
    [{ ret: 1, errorMessage: "网络异常" }, "安全验证没通过：网络异常"],
    [{ ret: 1 }, "安全验证没通过，请再试一次"],
  ] as [CaptchaAnswer, string][])("a challenge settling with %j says %j and can start again", async (answer, said) => {
    const shown = installCaptcha(answer, { ret: 2 });
    const { user } = renderLogin(withCaptcha());
    const slot = await screen.findByRole("button", { name: "完成安全验证" });
    await user.click(slot);
    await waitFor(() => expect(shown).toHaveLength(1));
    if (said) await waitFor(() => expect(toastText()).toContain(said));
    else expect(toastText()).toBe("|");
    await user.keyboard("{Enter}"); // the slot kept focus and starts by keyboard
    await waitFor(() => expect(shown).toHaveLength(2));
  });

  it("reports a script that fails to load, and loads it again on the next try", async () => {
    window.__ZORV_CONFIG__ = { captchaScriptUrl: "http://127.0.0.1:9/none.js" };
    const { user } = renderLogin(withCaptcha());
    const slot = await screen.findByRole("button", { name: "完成安全验证" });
    await user.click(slot);
    const script = () => document.head.querySelector<HTMLScriptElement>('script[src="http://127.0.0.1:9/none.js"]');
    await waitFor(() => expect(script()).toBeTruthy());
    act(() => script()!.dispatchEvent(new Event("error")));
    await waitFor(() => expect(toastText()).toContain("验证码脚本加载失败，看看网络"));
    expect(script()).toBeNull();
    await user.click(slot);
    await waitFor(() => expect(script()).toBeTruthy());
    delete window.__ZORV_CONFIG__;
  });
});
