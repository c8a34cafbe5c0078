// Connections that send their request a byte at a time, or just sit there, do not take the service
// away from everyone else: the health probe still answers at once, a request that trickles in is
// cut off at its deadline, one client address holds a bounded number of connections, and the
// listen queue takes a burst.
import { execFileSync } from "node:child_process";
import { connect, type Socket } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startService, type RunningService } from "../support/service";
import { call, waitUntil } from "./http";

const REQUEST_TIMEOUT_MS = 1500;
const PER_ADDRESS = 48;
let service: RunningService;

beforeAll(async () => {
  service = await startService({
    args: ["--request-timeout-ms", String(REQUEST_TIMEOUT_MS), "--connections-per-address", String(PER_ADDRESS)],
  });
});
afterAll(async () => {
  await service?.stop();
});

interface Slow {
  socket: Socket;
  closed: Promise<void>;
  answer: () => string;
  stop: () => void;
}

/** A connection that sends the start of a request and then one more header byte every 200 ms. */
function slowClient(localAddress = "127.0.0.1"): Promise<Slow> {
  return new Promise((resolve, reject) => {
    let received = "";
    let timer: NodeJS.Timeout | undefined;
    const socket = connect({ host: "127.0.0.1", port: service.port, localAddress }, () => {
      socket.write("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
      timer = setInterval(() => socket.writable && socket.write("a"), 200);
      resolve({ socket, closed, answer: () => received, stop: () => (clearInterval(timer), socket.destroy()) });
    });
    socket.on("data", (d) => (received += d.toString()));
    const closed = new Promise<void>((done) => socket.on("close", () => (clearInterval(timer), done())));
    socket.on("error", () => {});
    socket.once("error", reject);
  });
}

/** One whole request from `localAddress`, answered and closed; yields the raw answer. */
function wholeRequest(localAddress: string): Promise<string> {
  return new Promise((resolve, reject) => {
    let received = "";
    const socket = connect({ host: "127.0.0.1", port: service.port, localAddress }, () =>
      socket.write("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"),
    );
    socket.on("data", (d) => (received += d.toString()));
    socket.on("close", () => resolve(received));
    socket.on("error", reject);
  });
}

async function timedProbe(): Promise<{ ms: number; status: number }> {
  const started = performance.now();
  const res = await call(service, "GET", "/api/health");
  return { ms: performance.now() - started, status: res.status };
}

describe("slow clients", () => {
  it("40 slow connections do not delay a health probe beyond 100 ms", async () => {
    const slow = await Promise.all(Array.from({ length: 40 }, () => slowClient()));
    try {
      await new Promise((r) => setTimeout(r, 300)); // every one of them is being read by now
      const probes = [];
      for (let i = 0; i < 7; i++) probes.push(await timedProbe());
      for (const p of probes) expect(p.status).toBe(200);
      const times = probes.map((p) => p.ms).sort((a, b) => a - b);
      console.log(`health probe beside 40 slow connections: ${times.map((t) => t.toFixed(1)).join(", ")} ms`);
      expect(times[3], "median probe").toBeLessThan(100);
    } finally {
      for (const s of slow) s.stop();
    }
  });

  it("cuts off a request that trickles in past its deadline, however steadily it trickles", async () => {
    const started = Date.now();
    const slow = await Promise.all(Array.from({ length: 10 }, () => slowClient()));
    try {
      await Promise.all(slow.map((s) => s.closed));
      const took = Date.now() - started;
      expect(took).toBeGreaterThanOrEqual(REQUEST_TIMEOUT_MS - 100);
      expect(took).toBeLessThan(REQUEST_TIMEOUT_MS + 8_000);
      for (const s of slow) expect(s.answer()).not.toContain("200 OK");
    } finally {
      for (const s of slow) s.stop();
    }
  });

  it("holds one client address to its share of connections; other addresses are served", async () => {
    const held: Slow[] = [];
    try {
      for (let i = 0; i < PER_ADDRESS; i++) held.push(await slowClient("127.0.0.2"));
      await new Promise((r) => setTimeout(r, 200));
      const extra = await slowClient("127.0.0.2");
      await extra.closed;
      expect(extra.answer()).toMatch(/^HTTP\/1\.1 429 /);
      expect(extra.answer()).toMatch(/Retry-After: \d+/i);
      expect(JSON.parse(extra.answer().split("\r\n\r\n")[1])).toEqual({ error: "连接太多了，请稍后再试" });
      expect((await timedProbe()).status).toBe(200);
    } finally {
      for (const s of held) s.stop();
    }
    // Once they are gone the address is served again.
    await waitUntil(() => wholeRequest("127.0.0.2"), (a) => a.startsWith("HTTP/1.1 200"));
  });

  it("keeps a listen queue in the hundreds", () => {
    const line = execFileSync("ss", ["-Hltn", `sport = :${service.port}`]).toString().trim();
    const backlog = Number(line.split(/\s+/)[2]);
    expect(backlog).toBeGreaterThanOrEqual(256);
  });
});
