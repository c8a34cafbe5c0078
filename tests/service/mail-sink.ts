// A real SMTP server on loopback (aiosmtpd, tests/service/smtp_sink.py) that keeps every message,
// and the login code read back out of one.
import { spawn } from "node:child_process";
import { createServer } from "node:net";
import path from "node:path";
import { repoRoot } from "../support/paths";

export interface MailSink {
  port: number;
  messages: { to: string[]; raw: string }[];
  /** The newest code mailed to `to`, or undefined. */
  codeFor(to: string): string | undefined;
  stop(): Promise<void>;
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const port = (s.address() as { port: number }).port;
      s.close(() => resolve(port));
    });
  });
}

function mailText(raw: string): string {
  const split = raw.indexOf("\r\n\r\n");
  const head = raw.slice(0, split);
  const body = raw.slice(split + 4);
  const bytes = /content-transfer-encoding:\s*base64/i.test(head) ? Buffer.from(body.replace(/\r\n/g, ""), "base64") : Buffer.from(body, "latin1");
  return bytes.toString("utf8");
}

export async function startMailSink(): Promise<MailSink> {
  const port = await freePort();
  const proc = spawn("/usr/bin/python3", [path.join(repoRoot, "tests/service/smtp_sink.py"), "--port", String(port)], { stdio: ["pipe", "pipe", "pipe"] });
  const messages: MailSink["messages"] = [];
  let out = "";
  let err = "";
  proc.stderr!.on("data", (c: Buffer) => (err += c.toString()));
  await new Promise<void>((resolve, reject) => {
    proc.once("exit", () => reject(new Error(`SMTP sink ended: ${err}`)));
    proc.stdout!.on("data", (c: Buffer) => {
      out += c.toString();
      let nl: number;
      while ((nl = out.indexOf("\n")) >= 0) {
        const line = out.slice(0, nl);
        out = out.slice(nl + 1);
        if (line.startsWith("ready ")) resolve();
        else if (line.startsWith("{")) {
          const m = JSON.parse(line);
          messages.push({ to: m.to, raw: Buffer.from(m.data, "base64").toString("latin1") });
        }
      }
    });
  });
  return {
    port,
    messages,
    codeFor: (to) => {
      const m = [...messages].reverse().find((x) => x.to.includes(to));
      return m ? /验证码是 (\d{6})/.exec(mailText(m.raw))?.[1] : undefined;
    },
    stop: () =>
      new Promise((resolve) => {
        if (proc.exitCode !== null) return resolve();
        const force = setTimeout(() => proc.kill("SIGKILL"), 5_000);
        proc.once("exit", () => (clearTimeout(force), resolve()));
        proc.stdin!.end();
      }),
  };
}
