// Placeholder until the Capture page lands.
export function CapturePage() {
  return <div>速记</div>;
}
