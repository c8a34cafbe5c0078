// The engine keeps an undo step for every line typed into the field, with the text and nodes it
// edited, for as long as the page lives: hundreds a day in a window that is never reloaded, and
// none of them can bring a sent line back. No script can empty that history, but a document
// loading in one of the page's frames does: the engine drops the whole page's undo steps then.
// So the page carries a hidden, empty frame and loads it again whenever a line has left.

export function forgetEdits(frame: HTMLIFrameElement | null): void {
  frame?.contentWindow?.location.replace("about:blank");
}
