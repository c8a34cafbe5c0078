// The views come in chunks of their own, and the test runner prepares a chunk's modules the first
// time one is asked for: on a busy machine that alone can take longer than the testing library's
// default wait of one second before the view is there.
import { configure } from "@testing-library/dom";

configure({ asyncUtilTimeout: 5_000 });
