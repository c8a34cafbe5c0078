import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../../core/api";
import type { Account, LoginSession } from "../../core/records";
import { resetCaptchaLoader, type CaptchaAnswer } from "../login/captchaScript";
import { ToastProvider } from "../toast/Toast";
import { AccountPage, LOGOUT_AFTER_DELETE_MS } from "./AccountPage";
import type { AccountServices } from "./services";

const PHONE = { kind: "phone" as const, value: "13800138000", masked: "138****8000" };
const EMAIL = { kind: "email" as const, value: "ada@example.com", masked: "a**@example.com" };

function account(overrides: Partial<Account> = {}): Account {
  return { userId: "u-42", createdAt: "2026-03-05T04:00:00.000Z", fragmentCount: 1234, hasPassword: false, idents: [EMAIL], ...overrides };
}

const here: LoginSession = { id: "s-1", deviceName: "Web", current: true, lastSeenAt: new Date().toISOString() };

function fakeServices(overrides: Partial<AccountServices> = {}) {
  return {
    captchaConfig: vi.fn(async () => ({ appId: null as string | null })),
    fetchAccount: vi.fn(async () => account()),
    listSessions: vi.fn(async () => [here]),
    requestCode: vi.fn(async () => undefined),
    verifyIdentity: vi.fn(async () => undefined),
    bindIdentity: vi.fn(async () => undefined),
    unbindIdentity: vi.fn(async () => undefined),
    setPassword: vi.fn(async () => undefined),
    endSession: vi.fn(async () => undefined),
    endOtherSessions: vi.fn(async () => undefined),
    exportData: vi.fn(async () => ({ filename: "x.md", content: "# x" })),
    deleteAccount: vi.fn(async () => undefined),
    logoutAndReload: vi.fn(),
    ...overrides,
  } satisfies AccountServices;
}

async function open(services: AccountServices) {
  const onClose = vi.fn();
  const user = userEvent.setup();
  render(
    <ToastProvider>
      <AccountPage services={services} onClose={onClose} />
    </ToastProvider>,
  );
  await screen.findByRole("heading", { name: "账号与安全" });
  return { user, onClose };
}

const toastText = () => screen.getByRole("status").textContent;
const needProof = () => new ApiError("需要先验证身份", 403, true);

async function typeCode(user: ReturnType<typeof userEvent.setup>, group: string, code: string) {
  const boxes = within(screen.getByRole("group", { name: group })).getAllByRole("textbox");
  await user.click(boxes[0]);
  await user.keyboard(code);
}

beforeEach(() => resetCaptchaLoader());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete (window as unknown as { TencentCaptcha?: unknown }).TencentCaptcha;
});

describe("account page", () => {
  it("shows who the account is, its login methods and devices", async () => {
    const services = fakeServices({
      listSessions: vi.fn(async () => [here, { id: "s-2", deviceName: "", current: false, lastSeenAt: new Date(Date.now() - 3 * 3600_000).toISOString() }]),
    });
    await open(services);
    expect(screen.getByText("内部编号 u-42")).toBeTruthy();
    const d = new Date("2026-03-05T04:00:00.000Z");
    expect(screen.getByText(`${d.getFullYear()} 年 ${d.getMonth() + 1} 月 ${d.getDate()} 日加入 · 1,234 条碎片`)).toBeTruthy();
    expect(screen.getByText("还没设置")).toBeTruthy();
    expect(screen.getByText("1,234 条碎片，连同主题和备忘")).toBeTruthy();
    const methods = screen.getByRole("region", { name: "登录方式" });
    expect(within(methods).getByText("a**@example.com")).toBeTruthy();
    // The only identity cannot be unbound.
    const unbind = within(methods).getByRole("button", { name: "解绑邮箱" }) as HTMLButtonElement;
    expect(unbind.disabled).toBe(true);
    expect(unbind.title).toBe("至少留一种登录方式");
    const devices = screen.getByRole("region", { name: "登录设备" });
    expect(within(devices).getByText("正在使用")).toBeTruthy();
    expect(within(devices).getByText("这台设备")).toBeTruthy();
    expect(within(devices).getByText("未命名设备")).toBeTruthy();
    expect(within(devices).getByText("3 小时前")).toBeTruthy();
  });

  it("signs out an unnamed device with the word 设备 and disables 退出其他所有设备 when alone", async () => {
    const other = { id: "s-2", deviceName: null, current: false, lastSeenAt: new Date().toISOString() };
    const lists = [[here, other], [here]];
    const services = fakeServices({ listSessions: vi.fn(async () => lists.shift() ?? [here]) });
    const { user } = await open(services);
    await user.click(screen.getByRole("button", { name: "退出 未命名设备" }));
    expect(services.endSession).toHaveBeenCalledWith("s-2");
    await waitFor(() => expect(toastText()).toBe("设备 已退出"));
    await waitFor(() => expect((screen.getByRole("button", { name: "退出其他所有设备" }) as HTMLButtonElement).disabled).toBe(true));
  });

  it("opens the Verify sheet on a demand for proof and repeats the unbind by itself after the code", async () => {
    let proven = false;
    const services = fakeServices({
      fetchAccount: vi.fn(async () => account({ idents: proven ? [PHONE] : [PHONE, EMAIL] })),
      unbindIdentity: vi.fn(async () => {
        if (!proven) throw needProof();
      }),
      verifyIdentity: vi.fn(async (_k, _t, code: string) => {
        if (code !== "246810") throw new ApiError("验证码不对", 400);
        proven = true;
      }),
    });
    const { user } = await open(services);
    await user.click(screen.getByRole("button", { name: "解绑邮箱" }));

    const sheet = await screen.findByRole("dialog", { name: "验证一下是你本人" });
    expect(within(sheet).getByText("验证码会发到 138****8000。")).toBeTruthy();
    expect(within(sheet).getByText("验证过后 10 分钟内不再问。")).toBeTruthy();
    // Without a captcha the code goes to the phone at once.
    await waitFor(() => expect(services.requestCode).toHaveBeenCalledWith("phone", "13800138000", "verify", null));
    const confirm = within(sheet).getByRole("button", { name: "确认" }) as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);

    await typeCode(user, "身份验证码", "111111");
    await user.click(confirm);
    await waitFor(() => expect(within(sheet).getByRole("alert").textContent).toBe("验证码不对"));
    const boxes = within(sheet).getAllByRole("textbox") as HTMLInputElement[];
    expect(boxes.map((b) => b.value).join("")).toBe("");
    expect(services.unbindIdentity).toHaveBeenCalledTimes(1);

    await typeCode(user, "身份验证码", "246810");
    await user.click(confirm);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(services.unbindIdentity).toHaveBeenCalledTimes(2);
    await waitFor(() => expect(toastText()).toBe("已解绑邮箱"));
    await waitFor(() => expect(screen.getByText("还没绑定")).toBeTruthy());
  });

  it("forgets the pending action when the Verify sheet is cancelled", async () => {
    const services = fakeServices({
      fetchAccount: vi.fn(async () => account({ idents: [PHONE, EMAIL] })),
      unbindIdentity: vi.fn(async () => {
        throw needProof();
      }),
    });
    const { user } = await open(services);
    await user.click(screen.getByRole("button", { name: "解绑手机号" }));
    await screen.findByRole("dialog", { name: "验证一下是你本人" });
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(services.unbindIdentity).toHaveBeenCalledTimes(1);
    expect(services.verifyIdentity).not.toHaveBeenCalled();
  });

  it("tells an account without phone or e-mail that it cannot receive a code", async () => {
    const services = fakeServices({
      fetchAccount: vi.fn(async () => account({ idents: [] })),
      setPassword: vi.fn(async () => {
        throw needProof();
      }),
    });
    const { user } = await open(services);
    await user.click(screen.getByRole("button", { name: "设置" }));
    await user.type(screen.getByLabelText("新密码"), "long enough");
    await user.click(screen.getByRole("button", { name: "确认" }));
    const sheet = await screen.findByRole("dialog", { name: "验证一下是你本人" });
    expect(within(sheet).getByText("这个账号还没有绑定邮箱或手机号，收不了验证码。")).toBeTruthy();
    expect(within(sheet).getByText("先在「登录方式」里绑一个。")).toBeTruthy();
    expect(within(sheet).getAllByRole("button").map((b) => b.textContent)).toEqual(["知道了"]);
    expect(services.requestCode).not.toHaveBeenCalled();
  });

  it("keeps 确认 of the password sheet disabled below 8 characters, also for Enter", async () => {
    const services = fakeServices({ fetchAccount: vi.fn(async () => account({ hasPassword: true })) });
    const { user } = await open(services);
    expect(screen.getByText("a**@example.com · 已设密码")).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "修改" }));
    const sheet = screen.getByRole("dialog", { name: "修改密码" });
    await user.type(within(sheet).getByLabelText("新密码"), "1234567{Enter}");
    expect((within(sheet).getByRole("button", { name: "确认" }) as HTMLButtonElement).disabled).toBe(true);
    expect(services.setPassword).not.toHaveBeenCalled();
    await user.type(within(sheet).getByLabelText("新密码"), "8{Enter}");
    await waitFor(() => expect(toastText()).toBe("密码已更新"));
    expect(services.setPassword).toHaveBeenCalledWith("12345678");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("asks a password-signed-in account for its current password and keeps a refusal in the sheet", async () => {
    let tries = 0;
    const services = fakeServices({
      fetchAccount: vi.fn(async () => ({ ...account({ hasPassword: true }), currentPasswordNeeded: true })),
      setPassword: vi.fn(async () => {
        if (++tries === 1) throw new ApiError("当前密码不对", 400);
      }),
    });
    const { user } = await open(services);
    await user.click(screen.getByRole("button", { name: "修改" }));
    const sheet = screen.getByRole("dialog", { name: "修改密码" });
    expect(document.activeElement).toBe(within(sheet).getByLabelText("当前密码"));
    await user.type(within(sheet).getByLabelText("新密码"), "next horse 3");
    expect((within(sheet).getByRole("button", { name: "确认" }) as HTMLButtonElement).disabled).toBe(true);
    await user.type(within(sheet).getByLabelText("当前密码"), "old horse");
    await user.click(within(sheet).getByRole("button", { name: "确认" }));
    expect(await within(sheet).findByText("当前密码不对")).toBeTruthy();
    expect(screen.getByRole("dialog", { name: "修改密码" })).toBeTruthy();
    await user.clear(within(sheet).getByLabelText("当前密码"));
    await user.type(within(sheet).getByLabelText("当前密码"), "old horse 2");
    await user.click(within(sheet).getByRole("button", { name: "确认" }));
    await waitFor(() => expect(toastText()).toBe("密码已更新"));
    expect(services.setPassword).toHaveBeenLastCalledWith("next horse 3", "old horse 2");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("lets the Verify sheet send its code to the e-mail instead of the phone", async () => {
    const services = fakeServices({
      fetchAccount: vi.fn(async () => account({ idents: [PHONE, EMAIL] })),
      unbindIdentity: vi.fn(async () => Promise.reject(needProof())),
    });
    const { user } = await open(services);
    await user.click(screen.getAllByRole("button", { name: /解绑/ })[0]);
    const sheet = await screen.findByRole("dialog", { name: "验证一下是你本人" });
    expect(within(sheet).getByText("验证码会发到 138****8000。")).toBeTruthy();
    await user.click(within(sheet).getByRole("button", { name: "收不到？改发到 a**@example.com" }));
    expect(within(sheet).getByText("验证码会发到 a**@example.com。")).toBeTruthy();
    await waitFor(() => expect(services.requestCode).toHaveBeenLastCalledWith("email", "ada@example.com", "verify", null));
    await typeCode(user, "身份验证码", "123456");
    await user.click(within(sheet).getByRole("button", { name: "确认" }));
    await waitFor(() => expect(services.verifyIdentity).toHaveBeenCalledWith("email", "ada@example.com", "123456"));
  });

  it("binds a phone with its own code, the captcha gating the send", async () => {
    const answers: CaptchaAnswer[] = [{ ret: 0, ticket: "t1", randstr: "r1" }];
    (window as unknown as { TencentCaptcha: unknown }).TencentCaptcha = class {
      constructor(_id: string, private cb: (a: CaptchaAnswer) => void) {}
      show() {
        const a = answers.shift() ?? { ret: 2 };
        queueMicrotask(() => this.cb(a));
      }
    };
    const services = fakeServices({ captchaConfig: vi.fn(async () => ({ appId: "app-1" })) });
    const { user } = await open(services);
    await user.click(screen.getByRole("button", { name: "绑定手机号" }));
    const sheet = screen.getByRole("dialog", { name: "绑定手机号" });
    const send = within(sheet).getByRole("button", { name: "获取验证码" }) as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    await user.type(within(sheet).getByLabelText("手机号"), "13912345678");
    expect((within(sheet).getByLabelText("手机号") as HTMLInputElement).value).toBe("139 1234 5678");
    await user.click(send);
    expect(within(sheet).getByRole("alert").textContent).toBe("先完成上面的安全验证");
    await waitFor(() => expect(within(sheet).getByText("已通过 · 可以获取短信验证码")).toBeTruthy());
    await user.click(send);
    expect(services.requestCode).toHaveBeenCalledWith("phone", "13912345678", "bind", { ticket: "t1", randstr: "r1" });
    await within(sheet).findByRole("button", { name: /^\d+ 秒后重发$/ });
    await typeCode(user, "绑定手机号的验证码", "135790");
    await user.click(within(sheet).getByRole("button", { name: "确认绑定" }));
    await waitFor(() => expect(toastText()).toBe("已绑定手机号"));
    expect(services.bindIdentity).toHaveBeenCalledWith("phone", "13912345678", "135790");
  });

  it("fills all six boxes from a paste with digits among letters", async () => {
    const services = fakeServices({ unbindIdentity: vi.fn(async () => Promise.reject(needProof())), fetchAccount: vi.fn(async () => account({ idents: [PHONE, EMAIL] })) });
    const { user } = await open(services);
    await user.click(screen.getByRole("button", { name: "解绑手机号" }));
    const group = await screen.findByRole("group", { name: "身份验证码" });
    const boxes = within(group).getAllByRole("textbox") as HTMLInputElement[];
    fireEvent.paste(boxes[2], { clipboardData: { getData: () => "code 1a2 b3 4c5 6" } });
    expect(boxes.map((b) => b.value)).toEqual(["1", "2", "3", "4", "5", "6"]);
    expect(document.activeElement).toBe(boxes[5]);
  });

  it("shows a load failure in the loading card with 重试", async () => {
    let fail = true;
    const services = fakeServices({
      fetchAccount: vi.fn(async () => {
        if (fail) throw new Error("Failed to fetch");
        return account();
      }),
    });
    const user = userEvent.setup();
    render(
      <ToastProvider>
        <AccountPage services={services} onClose={() => {}} />
      </ToastProvider>,
    );
    await screen.findByText("Failed to fetch");
    fail = false;
    await user.click(screen.getByRole("button", { name: "重试" }));
    await screen.findByRole("heading", { name: "账号与安全" });
  });

  it("shows the toast for 1500 ms after deleting, then logs out", async () => {
    const services = fakeServices();
    const { user } = await open(services);
    await user.click(screen.getByRole("button", { name: "了解注销会发生什么" }));
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await user.click(screen.getByRole("button", { name: "我想好了，注销" }));
    await waitFor(() => expect(toastText()).toBe("已提交注销，7 天内再登录就能撤销"));
    expect(services.logoutAndReload).not.toHaveBeenCalled();
    await act(async () => {
      vi.advanceTimersByTime(LOGOUT_AFTER_DELETE_MS);
    });
    expect(services.logoutAndReload).toHaveBeenCalledTimes(1);
  });
});
