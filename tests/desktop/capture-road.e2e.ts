// The capture road on a real desktop: another application has the focus, the hotkey brings up the
// Capture window, a typed line and Enter send it through the Main page's Outbox to the real local
// service, and the focus goes back where it was.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { localStorageFile, readWebStorage, startCaptureRoad, until, type CaptureRoad } from "./capture-road.support";

let road: CaptureRoad;

beforeAll(async () => {
  road = await startCaptureRoad();
}, 150_000);

afterAll(async () => {
  await road?.stop();
});

const settle = () => new Promise((r) => setTimeout(r, 2_000));

describe("capture road", () => {
  it("takes a line from the hotkey to the service exactly once and gives the focus back", async () => {
    const line = `地铁上想到：周五前把报告发给王老师 road-${Date.now()}`;
    await road.captureFromOtherClient(line);

    await until("the fragment in the service", async () => (await road.fragmentsWith((c) => c === line)).length > 0, 20_000, 250);
    await settle();
    const list = await road.fragmentsWith((c) => c === line);
    expect(list).toHaveLength(1);
    expect(list[0].channel).toBe("hotkey");
  });

  it("keeps the line in the Outbox while the service is down and delivers it once after it starts", async () => {
    const line = `断网时记下的一句：买两盒牛奶 outbox-${Date.now()}`;
    await road.service.stop();
    await road.captureFromOtherClient(line);

    // The Outbox lives in the shared web storage, which WebKit writes to disk shortly after.
    const file = localStorageFile(road.home)!;
    await until("the line in the stored Outbox", async () => (await readWebStorage(file, "zorv.outbox"))?.includes(line), 20_000, 250);
    await road.service.start();

    await until("the waiting line in the service", async () => (await road.fragmentsWith((c) => c === line)).length > 0, 90_000, 500);
    await settle();
    const list = await road.fragmentsWith((c) => c === line);
    expect(list).toHaveLength(1);
    expect(list[0].channel).toBe("hotkey");
  }, 180_000);
});
