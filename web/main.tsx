import { createRoot } from "react-dom/client";

// Placeholder page; the front-end boot sequence replaces it.
const isCapture = new URLSearchParams(location.search).has("capture");
document.getElementById("boot")?.remove();
createRoot(document.getElementById("root")!).render(
  <div>{isCapture ? "速记" : "Mirelle"}</div>,
);
