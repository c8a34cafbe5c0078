// The Settings view's "导出": the account's archive saved as one zip. The download needs the
// session's bearer token, which a plain link cannot carry, so the bytes are fetched and handed to
// the browser through a temporary object URL.
import { failureText, fetchArchive } from "../../core/api";
import { saveBlob } from "../account/saveFile";

export type ArchiveSource = () => Promise<{ filename: string; blob: Blob }>;

/** A saved name cannot climb out of the downloads folder or carry control characters. */
export function cleanArchiveName(name: string): string {
  const base = name.split(/[\\/]/).pop() ?? "";
  const clean = base.replace(/[\u0000-\u001f\u007f]/g, "").trim();
  return /^[^.].*\.zip$/i.test(clean) ? clean : "mirelle-archive.zip";
}

export async function exportArchive(say: (t: string) => void, source: ArchiveSource = fetchArchive, save = saveBlob): Promise<void> {
  try {
    const { filename, blob } = await source();
    const name = cleanArchiveName(filename);
    save(name, blob);
    say(`已生成 ${name}`);
  } catch (err) {
    say(failureText(err));
  }
}
