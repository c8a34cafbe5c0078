// "导入笔记": pick files or a folder, see what they hold, import with a count, stop at any point.
// Used by the Account page and by the compact Me screen.
import { useRef } from "react";
import { chosenResults, IMPORT_ACCEPT, linesToSend, previewLine, totalsOf } from "./importPlan";
import { coreImportServices, type ImportServices } from "./importServices";
import { pickedFrom, useImport } from "./useImport";
import "./import.css";

const grouped = (n: number) => n.toLocaleString("en-US");

export function ImportCard({ services = coreImportServices }: { services?: ImportServices }) {
  const { state, pick, start, stop, reset, setIncludeArchived, chooseAuthor } = useImport(services);
  const filesInput = useRef<HTMLInputElement>(null);
  const folderInput = useRef<HTMLInputElement>(null);
  const narrowed = chosenResults(state.results, state.authors);
  const totals = totalsOf(narrowed);
  const toSend = state.phase === "ready" ? linesToSend(narrowed, state.includeArchived).length : 0;

  const chosen = (input: HTMLInputElement | null, folder: boolean) => {
    if (!input?.files) return;
    const files = pickedFrom(input.files, folder);
    input.value = "";
    void pick(files);
  };

  return (
    <section className="zorv-acc-card zorv-import" aria-label="导入笔记">
      <h2 className="zorv-acc-card-title">
        导入笔记<span className="zorv-acc-note">flomo、memos、Obsidian、Logseq 和 Mirelle 的导出都能搬进来</span>
      </h2>
      <input ref={filesInput} type="file" multiple accept={IMPORT_ACCEPT} hidden aria-label="选择要导入的文件"
        onChange={(e) => chosen(e.currentTarget, false)} />
      <input ref={folderInput} type="file" multiple hidden aria-label="选择要导入的文件夹"
        {...{ webkitdirectory: "" }} onChange={(e) => chosen(e.currentTarget, true)} />

      {state.phase === "idle" && (
        <>
          <p className="zorv-import-hint">Markdown 文件或文件夹（可打成 zip）、flomo 导出的 HTML、memos 的 memos_prod.db、Mirelle 导出的 JSON 或 Markdown</p>
          <div className="zorv-acc-buttons">
            <button type="button" className="zorv-acc-ghost" onClick={() => filesInput.current?.click()}>选择文件</button>
            <button type="button" className="zorv-acc-ghost" onClick={() => folderInput.current?.click()}>选择文件夹</button>
          </div>
        </>
      )}

      {state.phase === "reading" && (
        <div className="zorv-import-status" role="status">
          <p>正在读 {state.reading ?? "文件"}…</p>
          <div className="zorv-acc-buttons">
            <button type="button" className="zorv-acc-ghost" onClick={stop}>取消</button>
          </div>
        </div>
      )}

      {(state.phase === "ready" || state.phase === "reading") && state.results.length > 0 && (
        <ul className="zorv-import-files" aria-label="读到的文件">
          {state.results.map((r, i) => (
            <li key={i} className={"preview" in r ? undefined : "is-error"}>
              <span className="zorv-import-file">{r.name}</span>
              {"preview" in r && r.preview.authors && r.preview.authors.length > 1 && state.phase === "ready" ? (
                <select className="zorv-import-author" aria-label={`${r.name} 里导入谁写的`}
                  value={state.authors[i] ?? r.preview.authors[0]!.name} onChange={(e) => chooseAuthor(i, e.currentTarget.value)}>
                  {r.preview.authors.map((a) => (
                    <option key={a.name} value={a.name}>{`${a.name} 写的 ${grouped(a.count)} 条`}</option>
                  ))}
                </select>
              ) : (
                <span className="zorv-import-file-note">{"preview" in r ? `${grouped(r.preview.count)} 条` : r.error}</span>
              )}
            </li>
          ))}
        </ul>
      )}

      {state.phase === "ready" && (
        <>
          <p className="zorv-import-summary" role="status">{previewLine(totals)}</p>
          {totals.archived > 0 && (
            <label className="zorv-import-check">
              <input type="checkbox" checked={state.includeArchived} onChange={(e) => setIncludeArchived(e.currentTarget.checked)} />
              也导入已归档的 {grouped(totals.archived)} 条
            </label>
          )}
          {totals.count > 0 && toSend === 0 && <p className="zorv-import-hint">都已经在了，不用再导入</p>}
          <div className="zorv-acc-buttons">
            <button type="button" className="zorv-acc-primary" disabled={toSend === 0} onClick={() => void start()}>
              开始导入{toSend > 0 ? ` ${grouped(toSend)} 条` : ""}
            </button>
            <button type="button" className="zorv-acc-ghost" onClick={reset}>取消</button>
          </div>
        </>
      )}

      {state.phase === "importing" && (
        <div className="zorv-import-status">
          <progress className="zorv-import-bar" value={state.done} max={Math.max(1, state.total)} aria-label="导入进度" />
          <p role="status">已导入 {grouped(state.done)} / {grouped(state.total)} 条</p>
          <div className="zorv-acc-buttons">
            <button type="button" className="zorv-acc-ghost" onClick={stop}>取消</button>
          </div>
        </div>
      )}

      {(state.phase === "done" || state.phase === "stopped") && (
        <div className="zorv-import-status">
          <p role="status" className={state.error ? "zorv-acc-error" : undefined}>
            {state.phase === "done"
              ? `导入完成：新增 ${grouped(state.added)} 条${state.existing > 0 ? `，${grouped(state.existing)} 条已经在了` : ""}`
              : `${state.error ? state.error + "。" : ""}已停下：导入了 ${grouped(state.added)} 条，再导入同样的文件会接着导入剩下的`}
          </p>
          <div className="zorv-acc-buttons">
            <button type="button" className="zorv-acc-ghost" onClick={reset}>好</button>
          </div>
        </div>
      )}
    </section>
  );
}
