import { createRoot } from "react-dom/client";
import { CapturePage } from "./capture/CapturePage";
import { MainRoot } from "./shell/MainRoot";

// Placeholder boot; the front-end core's boot sequence replaces it.
const isCapture = new URLSearchParams(location.search).has("capture");
document.getElementById("boot")?.remove();
createRoot(document.getElementById("root")!).render(isCapture ? <CapturePage /> : <MainRoot />);
