// The Capture window's page. An entry of its own, so that the page the hotkey shows never parses
// or runs the Main page's frame, stream and animation library: it lives in the same web process
// as the Main page all day.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { CapturePage } from "./capture/CapturePage";
import { bootShared } from "./core/boot";
import { applyPlatformFaces, declareSerifSubsetsAsNeeded } from "./theme";

bootShared();
applyPlatformFaces();
declareSerifSubsetsAsNeeded();

const root = createRoot(document.getElementById("root")!);
// Drawn synchronously, so its bridge listeners exist by the time the boot notice goes away.
flushSync(() => root.render(<CapturePage />));
document.getElementById("boot")?.remove();
