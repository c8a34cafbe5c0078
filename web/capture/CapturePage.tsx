import { BackgroundLayer } from "../theme";

// Placeholder until the Capture page lands.
export function CapturePage() {
  return (
    <>
      <BackgroundLayer />
      <div className="sunny">速记</div>
    </>
  );
}
