// The capture road on a real desktop: another application has the focus, the hotkey brings up the
// Capture window, a typed line and Enter send it through the Main page's Outbox to the real local
// service, and the focus goes back where it was.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startCaptureRoad, until, type CaptureRoad } from "./capture-road.support";

let road: CaptureRoad;

beforeAll(async () => {
  road = await startCaptureRoad();
}, 150_000);

afterAll(async () => {
  await road?.stop();
});

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

describe("capture road", () => {
  it("takes a line from the hotkey to the service exactly once and gives the focus back", async () => {
    const line = `地铁上想到：周五前把报告发给王老师 road-${Date.now()}`;
    await road.captureFromOtherClient(line);

    await until("the fragment in the service", async () => (await road.fragmentsWith((c) => c === line)).length > 0);
    await pause(2_000);
    const list = await road.fragmentsWith((c) => c === line);
    expect(list).toHaveLength(1);
    expect(list[0].channel).toBe("hotkey");
  });

  it("moves the window when dragged by the card, but not by the field or the button", async () => {
    await road.showCapture();
    const where = async () => {
      const g = Object.fromEntries((await road.xdotool("getwindowgeometry", "--shell", String(road.capture))).split("\n").map((l) => l.split("=")));
      return { x: Number(g.X), y: Number(g.Y), w: Number(g.WIDTH), h: Number(g.HEIGHT) };
    };
    // The move starts when the shell has heard of the press, so the pointer waits for it.
    const drag = async (fromX: number, fromY: number) => {
      await road.xdotool("mousemove", String(fromX), String(fromY), "mousedown", "1");
      await pause(400);
      await road.xdotool("mousemove", String(fromX + 30), String(fromY + 15));
      await pause(100);
      await road.xdotool("mousemove", String(fromX + 80), String(fromY + 40));
      await pause(100);
      await road.xdotool("mouseup", "1");
      await pause(400);
    };
    const start = await where();
    // The card is centred in the window: its field runs through the middle, the button sits at
    // the right end of the bottom row.
    await drag(start.x + start.w / 2, start.y + start.h / 2);
    expect(await where()).toEqual(start);
    await drag(start.x + start.w - 54, start.y + start.h - 56);
    expect(await where()).toEqual(start);

    await drag(start.x + 10, start.y + 10);
    const moved = await where();
    expect(moved.x - start.x).toBeGreaterThanOrEqual(40);
    expect(moved.y - start.y).toBeGreaterThanOrEqual(20);

    // The field kept the keyboard through all of it, so Escape dismisses.
    await road.xdotool("key", "Escape");
    await until("focus back on the other client", async () => (await road.desktop.activeWindow()) === road.other.window);
  });

  it("keeps the line in the Outbox while the service is down and delivers it once after it starts", async () => {
    const line = `断网时记下的一句：买两盒牛奶 outbox-${Date.now()}`;
    await road.service.stop();
    await road.captureFromOtherClient(line);

    const outbox = () => road.shell.eval<string | null>("main", `return localStorage.getItem("zorv.outbox");`);
    expect(await outbox()).toContain(line);
    await pause(1_000);
    await road.service.start();

    await until("the waiting line in the service", async () => (await road.fragmentsWith((c) => c === line)).length > 0, 90_000);
    await pause(2_000);
    const list = await road.fragmentsWith((c) => c === line);
    expect(list).toHaveLength(1);
    expect(list[0].channel).toBe("hotkey");
    await until("the Outbox to empty", async () => !(await outbox())?.includes(line));
  }, 180_000);
});
