import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../../core/api";
import { cleanArchiveName, exportArchive } from "./archiveExport";

describe("archive name", () => {
  it.each([
    ["mirelle-archive-2027-01-03.zip", "mirelle-archive-2027-01-03.zip"],
    ["../../.bashrc.zip", "mirelle-archive.zip"],
    ["a/b/mirelle-x.zip", "mirelle-x.zip"],
    ["mirelle\u0007-x.zip", "mirelle-x.zip"],
    ["archive.exe", "mirelle-archive.zip"],
    ["", "mirelle-archive.zip"],
  ])("%j is saved as %j", (given, saved) => {
    expect(cleanArchiveName(given)).toBe(saved);
  });
});

describe("exportArchive", () => {
  afterEach(() => vi.restoreAllMocks());

  it("saves the fetched zip under its name and says so", async () => {
    const blob = new Blob(["PK"], { type: "application/zip" });
    const save = vi.fn();
    const say = vi.fn();
    await exportArchive(say, async () => ({ filename: "mirelle-archive-2027-01-03.zip", blob }), save);
    expect(save).toHaveBeenCalledWith("mirelle-archive-2027-01-03.zip", blob);
    expect(say).toHaveBeenCalledWith("已生成 mirelle-archive-2027-01-03.zip");
  });

  it("shows the failure and saves nothing", async () => {
    const save = vi.fn();
    const say = vi.fn();
    await exportArchive(say, async () => Promise.reject(new ApiError("请先登录", 401)), save);
    expect(save).not.toHaveBeenCalled();
    expect(say).toHaveBeenCalledWith("请先登录");
  });
});
