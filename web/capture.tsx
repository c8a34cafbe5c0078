// The Capture window's page. An entry of its own, so that the page the hotkey shows never parses
// or runs the Main page's frame, stream and animation library: it lives in the same web process
// as the Main page all day.
import { CapturePage } from "./capture/CapturePage";
import { startPage } from "./startPage";

startPage()(<CapturePage />);
