// Handing text to the user as an automatic download.

export const LINK_RELEASE_MS = 3000;

/** Saves `content` as a download named `name`; the temporary link is released 3 s later. */
export function downloadText(name: string, content: string, type: string): void {
  const url = URL.createObjectURL(new Blob([content], { type }));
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
