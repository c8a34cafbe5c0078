// The one document's entry: it reads the address before it loads anything, so the Capture window
// (index.html?capture=1) gets only the Capture page's code and the Main window only the Main page's.
import { isCaptureAddress } from "./pageAddress";

if (isCaptureAddress(location.search)) void import("./capture");
else void import("./main");
