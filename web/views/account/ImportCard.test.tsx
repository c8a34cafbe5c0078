import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup } from "@testing-library/react";
import { ApiError } from "../../core/api";
import type { ImportLine, ImportPreview } from "../../core/importRecords";
import { ImportCard } from "./ImportCard";
import type { ImportServices } from "./importServices";
import { importableInFolder } from "./useImport";

afterEach(cleanup);

const line = (i: number, extra: Partial<ImportLine> = {}): ImportLine => ({
  clientId: `imp-${i}`, content: `第 ${i} 条`, capturedAt: "2021-03-02T12:00:00.000Z", tags: [], ...extra,
});

function fakeServices(previews: Record<string, ImportPreview | Error>) {
  const sent: ImportLine[][] = [];
  let release: (() => void) | null = null;
  let holdBatches = false;
  const services: ImportServices = {
    parseImportFile: vi.fn(async (_f: Blob, name: string) => {
      const p = previews[name];
      if (!p) throw new Error("no fixture " + name);
      if (p instanceof Error) throw p;
      return p;
    }),
    importLines: vi.fn(async (lines: readonly ImportLine[]) => {
      sent.push([...lines]);
      if (holdBatches) await new Promise<void>((r) => (release = r));
      return { added: lines.length, existing: 0 };
    }),
    syncNow: vi.fn(),
  };
  return { services, sent, hold: () => (holdBatches = true), next: () => release?.() };
}

function preview(file: string, lines: ImportLine[], earliest = "2021-03-02"): ImportPreview {
  return {
    file, kind: "markdown", count: lines.length, existing: lines.filter((l) => l.existing).length,
    archived: lines.filter((l) => l.archived).length, earliest, latest: earliest, lines, memos: [],
  };
}

function pickFiles(names: string[]) {
  const input = screen.getByLabelText("选择要导入的文件") as HTMLInputElement;
  const files = names.map((n) => new File(["x"], n, { lastModified: 1_700_000_000_000 }));
  fireEvent.change(input, { target: { files } });
}

describe("import card", () => {
  it("previews the files, imports what is missing with a count, and pulls afterwards", async () => {
    const many = Array.from({ length: 1284 }, (_, i) => line(i, { existing: i < 12 }));
    const { services, sent } = fakeServices({
      "flomo.html": preview("flomo.html", many),
      "坏的.zip": new ApiError("压缩包损坏，读不出来", 422),
    });
    render(<ImportCard services={services} />);
    pickFiles(["flomo.html", "坏的.zip"]);
    expect(await screen.findByText("找到 1,284 条，最早 2021-03-02，其中 12 条已经在了")).toBeTruthy();
    expect(screen.getByText("压缩包损坏，读不出来")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "开始导入 1,272 条" }));
    expect(await screen.findByText("导入完成：新增 1,272 条")).toBeTruthy();
    expect(sent.map((b) => b.length)).toEqual([500, 500, 272]);
    expect(sent.flat().some((l) => l.clientId === "imp-0")).toBe(false);  // already there
    expect(services.syncNow).toHaveBeenCalledTimes(1);
  });

  it("leaves archived lines out when asked", async () => {
    const { services, sent } = fakeServices({ "memos_prod.db": preview("memos_prod.db", [line(1), line(2, { archived: true })]) });
    render(<ImportCard services={services} />);
    pickFiles(["memos_prod.db"]);
    const box = (await screen.findByLabelText("也导入已归档的 1 条")) as HTMLInputElement;
    expect(box.checked).toBe(true);
    fireEvent.click(box);
    fireEvent.click(screen.getByRole("button", { name: "开始导入 1 条" }));
    await screen.findByText("导入完成：新增 1 条");
    expect(sent.flat().map((l) => l.clientId)).toEqual(["imp-1"]);
  });

  it("stops between batches and says how to go on", async () => {
    const { services, sent, hold, next } = fakeServices({ "a.md": preview("a.md", Array.from({ length: 1200 }, (_, i) => line(i))) });
    hold();
    render(<ImportCard services={services} />);
    pickFiles(["a.md"]);
    fireEvent.click(await screen.findByRole("button", { name: "开始导入 1,200 条" }));
    await waitFor(() => expect(sent.length).toBe(1));
    expect(screen.getByRole("progressbar", { name: "导入进度" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "取消" }));
    await act(async () => next());
    expect(await screen.findByText("已停下：导入了 500 条，再导入同样的文件会接着导入剩下的")).toBeTruthy();
    expect(sent.length).toBe(1);
  });

  it("asks whose memos to import from a server several people write into", async () => {
    const lines = [line(1, { author: "me" }), line(2, { author: "me" }), line(3, { author: "mum" })];
    const { services, sent } = fakeServices({
      "memos_prod.db": { ...preview("memos_prod.db", lines), authors: [{ name: "me", count: 2 }, { name: "mum", count: 1 }] },
    });
    render(<ImportCard services={services} />);
    pickFiles(["memos_prod.db"]);
    const who = (await screen.findByLabelText("memos_prod.db 里导入谁写的")) as HTMLSelectElement;
    expect(screen.getByText("找到 2 条，最早 2021-03-02")).toBeTruthy();
    fireEvent.change(who, { target: { value: "mum" } });
    expect(screen.getByText("找到 1 条，最早 2021-03-02")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "开始导入 1 条" }));
    await screen.findByText("导入完成：新增 1 条");
    expect(sent.flat().map((l) => l.clientId)).toEqual(["imp-3"]);
  });

  it("reads a few files at once and lists them in the order picked", async () => {
    const names = ["a.md", "b.md", "c.md", "d.md", "e.md"];
    let inFlight = 0, most = 0;
    const services: ImportServices = {
      parseImportFile: vi.fn(async (_f: Blob, name: string) => {
        most = Math.max(most, ++inFlight);
        await new Promise((r) => setTimeout(r, 5 * (names.length - names.indexOf(name))));  // the first file answers last
        inFlight--;
        return preview(name, [line(names.indexOf(name))]);
      }),
      importLines: vi.fn(),
      syncNow: vi.fn(),
    };
    render(<ImportCard services={services} />);
    pickFiles(names);
    await screen.findByText("找到 5 条，最早 2021-03-02");
    const listed = screen.getByRole("list", { name: "读到的文件" }).querySelectorAll(".zorv-import-file");
    expect([...listed].map((e) => e.textContent)).toEqual(names);
    expect(most).toBe(3);
  });

  it("tells when everything is already there", async () => {
    const { services } = fakeServices({ "a.md": preview("a.md", [line(1, { existing: true })]) });
    render(<ImportCard services={services} />);
    pickFiles(["a.md"]);
    expect(await screen.findByText("都已经在了，不用再导入")).toBeTruthy();
    expect((screen.getByRole("button", { name: "开始导入" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("sends a folder's notes and leaves its hidden and other files behind", () => {
    const cases: [string, boolean][] = [
      ["vault/2024-03-05.md", true], ["vault/.obsidian/app.json", false], ["vault/pic.png", false],
      ["vault/flomo/index.html", true], ["vault/.trash/a.md", false], ["memos/memos_prod.db", true], ["notes.zip", true],
    ];
    for (const [path, wanted] of cases) expect(importableInFolder(path), path).toBe(wanted);
  });
});
