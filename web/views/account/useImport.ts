// The import's steps: read the picked files into previews, then send the missing lines batch by
// batch with a count, stoppable at any point. Stopping loses nothing: the lines sent are stored,
// and the same files imported again send only the rest.
import { useCallback, useRef, useState } from "react";
import { failureText } from "../../core/api";
import { batchesOf, chosenResults, linesToSend, memosToSend, type FileResult } from "./importPlan";
import type { ImportServices } from "./importServices";

export type ImportPhase = "idle" | "reading" | "ready" | "importing" | "stopped" | "done";

export interface ImportState {
  phase: ImportPhase;
  results: FileResult[];
  reading: string | null;
  includeArchived: boolean;
  /** Whose lines to import, by the file's position, where a file holds several people's. */
  authors: Record<number, string>;
  done: number;
  total: number;
  added: number;
  existing: number;
  error: string | null;
}

/** Files read at once; the service reads two at a time and queues the rest. */
const READERS = 3;

const IDLE: ImportState = {
  phase: "idle", results: [], reading: null, includeArchived: true, authors: {}, done: 0, total: 0, added: 0, existing: 0, error: null,
};

/** A file of a picked folder worth sending: notes, exports, archives, a memos database; no hidden files. */
export function importableInFolder(path: string): boolean {
  if (path.split("/").some((part) => part.startsWith("."))) return false;
  return /\.(md|markdown|txt|zip|json|html?|db|sqlite3?)$/i.test(path);
}

export interface PickedFile {
  file: Blob;
  name: string;
  lastModified: number;
}

export function pickedFrom(files: ArrayLike<File>, folder: boolean): PickedFile[] {
  const out: PickedFile[] = [];
  for (const f of Array.from(files)) {
    const name = (folder && f.webkitRelativePath) || f.name;
    if (folder && !importableInFolder(name)) continue;
    out.push({ file: f, name, lastModified: f.lastModified });
  }
  return out;
}

export function useImport(services: ImportServices) {
  const [state, setState] = useState<ImportState>(IDLE);
  const stopAsked = useRef(false);
  const run = useRef(0);  // a newer pick or a reset makes an older run's answers stale

  const patch = (id: number, change: Partial<ImportState>) => {
    if (run.current === id) setState((s) => ({ ...s, ...change }));
  };

  const pick = useCallback(
    async (files: readonly PickedFile[]) => {
      if (files.length === 0) return;
      const id = ++run.current;
      stopAsked.current = false;
      setState({ ...IDLE, phase: "reading" });
      // A folder may hold thousands of notes: a few go up at once, listed in the order picked.
      const slots: (FileResult | undefined)[] = new Array(files.length);
      const listed = () => slots.filter((r): r is FileResult => r !== undefined);
      let next = 0;
      const reader = async () => {
        for (;;) {
          if (stopAsked.current || run.current !== id) return;
          const i = next++;
          if (i >= files.length) return;
          const f = files[i]!;
          patch(id, { reading: f.name });
          try {
            slots[i] = { name: f.name, preview: await services.parseImportFile(f.file, f.name, f.lastModified) };
          } catch (err) {
            slots[i] = { name: f.name, error: failureText(err) };
          }
          patch(id, { results: listed() });
        }
      };
      await Promise.all(Array.from({ length: Math.min(READERS, files.length) }, reader));
      patch(id, { phase: stopAsked.current ? "idle" : "ready", reading: null, results: stopAsked.current ? [] : listed() });
    },
    [services],
  );

  const start = useCallback(async () => {
    const id = run.current;
    stopAsked.current = false;
    const chosen = chosenResults(state.results, state.authors);
    const lines = linesToSend(chosen, state.includeArchived);
    const memos = memosToSend(chosen, lines);
    const batches = batchesOf(lines);
    let done = 0, added = 0, existing = 0;
    patch(id, { phase: "importing", done, total: lines.length, added, existing, error: null });
    for (let i = 0; i < batches.length; i++) {
      if (stopAsked.current) break;
      const batch = batches[i]!;
      try {
        // Reminders go with the last batch, once the lines they point at are stored.
        const answer = await services.importLines(batch, i === batches.length - 1 ? memos : []);
        added += answer.added;
        existing += answer.existing;
        done += batch.length;
        patch(id, { done, added, existing });
      } catch (err) {
        patch(id, { phase: "stopped", error: failureText(err) });
        if (added > 0) services.syncNow();
        return;
      }
    }
    patch(id, { phase: stopAsked.current && done < lines.length ? "stopped" : "done" });
    if (added > 0 || lines.length === 0) services.syncNow();
  }, [services, state.results, state.includeArchived, state.authors]);

  const stop = useCallback(() => {
    stopAsked.current = true;
  }, []);

  const reset = useCallback(() => {
    run.current++;
    stopAsked.current = true;
    setState(IDLE);
  }, []);

  const setIncludeArchived = useCallback((includeArchived: boolean) => setState((s) => ({ ...s, includeArchived })), []);

  const chooseAuthor = useCallback(
    (file: number, author: string) => setState((s) => ({ ...s, authors: { ...s.authors, [file]: author } })),
    [],
  );

  return { state, pick, start, stop, reset, setIncludeArchived, chooseAuthor };
}
