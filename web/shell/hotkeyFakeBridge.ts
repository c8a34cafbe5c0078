// The fake shell bridge moved to the core's test helpers; this path stays for the suites that
// still import it here.
export { installFakeBridge } from "../core/fakeBridge";
