/** The Capture window's address is the app's document with `capture` in its query. */
export function isCaptureAddress(search: string): boolean {
  return new URLSearchParams(search).has("capture");
}
