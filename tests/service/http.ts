// Small helpers for driving the service over plain HTTP in the service suites.
import { request as httpRequest } from "node:http";
import { expect } from "vitest";
import { ApiError } from "../../web/core/api";
import { latestCode, type RunningService } from "../support/service";

export interface Answer {
  status: number;
  body: any;
  headers: Headers;
}

/** One request; `body` may be a record (sent as JSON) or a raw string sent as it is. */
export async function call(
  service: RunningService,
  method: string,
  path: string,
  opts: { token?: string; body?: unknown; headers?: Record<string, string> } = {},
): Promise<Answer> {
  const headers: Record<string, string> = { ...(opts.headers ?? {}) };
  if (opts.token) headers.authorization = "Bearer " + opts.token;
  let body: string | undefined;
  if (opts.body !== undefined) {
    headers["content-type"] ??= "application/json";
    body = typeof opts.body === "string" ? opts.body : JSON.stringify(opts.body);
  }
  const res = await fetch(service.url + path, { method, headers, body });
  const text = await res.text();
  let parsed: any = text;
  try {
    parsed = JSON.parse(text);
  } catch {
    // left as text
  }
  return { status: res.status, body: parsed, headers: res.headers };
}

/** A request with a Host header of our choosing (fetch does not let us set one). */
export function callWithHost(service: RunningService, path: string, host: string): Promise<{ status: number; body: string }> {
  return new Promise((resolve, reject) => {
    const req = httpRequest({ host: "127.0.0.1", port: service.port, path, method: "GET", headers: { host } }, (res) => {
      let data = "";
      res.on("data", (c) => (data += c));
      res.on("end", () => resolve({ status: res.statusCode ?? 0, body: data }));
    });
    req.on("error", reject);
    req.end();
  });
}

/** Signs in by code for `email` and returns the token. */
export async function codeLogin(service: RunningService, email: string): Promise<string> {
  const sent = await call(service, "POST", "/api/auth/code", { body: { kind: "email", target: email, purpose: "login" } });
  if (sent.status !== 200) throw new Error(`code: ${sent.status} ${JSON.stringify(sent.body)}`);
  const out = await call(service, "POST", "/api/auth/login-code", {
    body: { kind: "email", target: email, code: latestCode(service.dataDir, email), agree: true, deviceId: "t", deviceName: "Test" },
  });
  if (out.status !== 200) throw new Error(`login: ${out.status} ${JSON.stringify(out.body)}`);
  return out.body.token.token;
}

/** Proves identity for the session of `token` (the e-mail must be the account's). */
export async function proveIdentity(service: RunningService, token: string, email: string): Promise<void> {
  const sent = await call(service, "POST", "/api/auth/code", { token, body: { kind: "email", target: email, purpose: "verify" } });
  if (sent.status !== 200) throw new Error(`verify code: ${sent.status}`);
  const ok = await call(service, "POST", "/api/me/verify", {
    token, body: { kind: "email", target: email, code: latestCode(service.dataDir, email) },
  });
  if (ok.status !== 200) throw new Error(`verify: ${ok.status} ${JSON.stringify(ok.body)}`);
}

export async function waitUntil<T>(read: () => Promise<T>, done: (v: T) => boolean, ms = 15_000): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const v = await read();
    if (done(v)) return v;
    if (Date.now() > end) throw new Error("condition not reached in time: " + JSON.stringify(v).slice(0, 500));
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** The ApiError a client call fails with (fails the test when the call succeeds). */
export async function failure(p: Promise<unknown>): Promise<ApiError> {
  try {
    await p;
  } catch (e) {
    expect(e).toBeInstanceOf(ApiError);
    return e as ApiError;
  }
  throw new Error("expected a failure");
}
