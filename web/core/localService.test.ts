import { afterEach, describe, expect, it, vi } from "vitest";

const drainOutbox = vi.fn(async () => {});
const syncNow = vi.fn();
vi.mock("./outboxSubmit", () => ({ drainOutbox: () => drainOutbox() }));
vi.mock("./sync", () => ({ syncNow: () => syncNow() }));

const { localServiceDownText, parseLocalServiceState, resetLocalService, setLocalServiceState, subscribeLocalService } = await import(
  "./localService"
);

afterEach(() => {
  resetLocalService();
  drainOutbox.mockClear();
  syncNow.mockClear();
});

describe("the local service as the shell reports it", () => {
  it.each([
    [{ state: "restarting" }, "restarting"],
    [{ state: "running" }, "running"],
    [{ state: "stopped" }, "stopped"],
    [{ state: "none" }, "none"],
    [{ state: "dead" }, null],
    ["restarting", null],
    [null, null],
  ])("reads %j as %j", (payload, state) => {
    expect(parseLocalServiceState(payload)).toBe(state);
  });

  it("sends the Outbox and pulls as soon as a restarted service is back, and only then", () => {
    const heard = vi.fn();
    subscribeLocalService(heard);
    setLocalServiceState("running");
    expect(drainOutbox).not.toHaveBeenCalled();
    setLocalServiceState("restarting");
    expect(localServiceDownText()).toBe("本机服务没有运行，正在重新启动…");
    expect(drainOutbox).not.toHaveBeenCalled();
    setLocalServiceState("running");
    expect(drainOutbox).toHaveBeenCalledTimes(1);
    expect(syncNow).toHaveBeenCalledTimes(1);
    expect(localServiceDownText()).toBeNull();
    setLocalServiceState("running");
    expect(heard).toHaveBeenCalledTimes(3);
  });
});
