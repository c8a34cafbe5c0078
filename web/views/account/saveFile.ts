// Handing bytes to the user as an automatic download.

export const LINK_RELEASE_MS = 3000;

/** Saves `blob` as a download named `name`; the temporary link is released 3 s later. */
export function saveBlob(name: string, blob: Blob): void {
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  a.rel = "noopener";
  a.style.display = "none";
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), LINK_RELEASE_MS);
}

/** Saves `content` as a download named `name`. */
export function downloadText(name: string, content: string, type: string): void {
  saveBlob(name, new Blob([content], { type }));
}
