// The Capture window's page. It draws one card without a component framework and never parses
// or runs the Main page's frame, stream and animation library: it lives in a web process of its
// own all day, beside the Main page.
import { mountCapturePage } from "./capture/CapturePage";
import { pageDrawn, startPage } from "./startPage";

startPage();
mountCapturePage(document.getElementById("root")!);
pageDrawn();
