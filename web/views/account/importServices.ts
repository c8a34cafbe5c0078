// What the import card asks of the core; a prop, so tests can hand in fakes.
import * as api from "../../core/api";
import { firePageEvent } from "../../core/env";
import type { ImportBatchAnswer, ImportLine, ImportMemo, ImportPreview } from "../../core/importRecords";
import { SYNC_NOW_EVENT } from "../../core/records";

export interface ImportServices {
  parseImportFile(file: Blob, name: string, modifiedAt: number): Promise<ImportPreview>;
  importLines(lines: readonly ImportLine[], memos: readonly ImportMemo[]): Promise<ImportBatchAnswer>;
  /** Pulls again, so the stream shows what came in. */
  syncNow(): void;
}

export const coreImportServices: ImportServices = {
  parseImportFile: api.parseImportFile,
  importLines: api.importLines,
  syncNow: () => firePageEvent(SYNC_NOW_EVENT),
};
