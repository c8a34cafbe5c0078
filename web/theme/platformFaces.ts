// The faces' stacks name macOS and Windows families first. A Linux system has none of them, and
// its engine asks the font configuration for each one in vain, for every size and weight the page
// draws: about 70 ms of the Main page's first layout in the desktop shell. There the stacks start
// at the generic families those names fall through to anyway, so the same faces draw the page.

/** The face set a page should use on this user agent: "generic" on Linux desktops, else null. */
export function facesFor(userAgent: string): "generic" | null {
  return /Linux/.test(userAgent) && !/Android/.test(userAgent) ? "generic" : null;
}

/** Marks the page's root so theme.css picks the stacks for this platform; call before drawing. */
export function applyPlatformFaces(root: HTMLElement = document.documentElement, userAgent = navigator.userAgent): void {
  const faces = facesFor(userAgent);
  if (faces) root.dataset.faces = faces;
}
