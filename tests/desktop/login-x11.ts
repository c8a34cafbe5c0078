// A private X display for the desktop journey: Xvfb with its screen in a file (for screenshots),
// openbox as the window manager, and xdotool for real keystrokes.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { deflateSync } from "node:zlib";

const run = promisify(execFile);

export interface XDisplay {
  display: string;
  xdotool(...args: string[]): Promise<string>;
  /** Writes what the screen shows as a PNG. */
  screenshot(file: string): void;
  /** How many pixels on screen have exactly this colour. */
  countPixels(rgb: [number, number, number]): number;
  stop(): Promise<void>;
}

export async function waitFor(check: () => boolean | Promise<boolean>, what: string, ms = 15_000): Promise<void> {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

function freeDisplay(): number {
  for (let n = 91; n < 140; n++) {
    if (!existsSync(`/tmp/.X11-unix/X${n}`) && !existsSync(`/tmp/.X${n}-lock`)) return n;
  }
  throw new Error("no free X display number");
}

export async function startDisplay(width = 1440, height = 900): Promise<XDisplay> {
  const n = freeDisplay();
  const display = `:${n}`;
  const fbdir = mkdtempSync(path.join(tmpdir(), "mirelle-fb-"));
  const children: ChildProcess[] = [];
  const xvfb = spawn("Xvfb", [display, "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp", "-fbdir", fbdir], {
    stdio: "ignore",
  });
  children.push(xvfb);
  await waitFor(() => existsSync(`/tmp/.X11-unix/X${n}`), "Xvfb");
  const env = { ...process.env, DISPLAY: display };
  children.push(spawn("openbox", [], { env, stdio: "ignore" }));
  // wmctrl answers only once a window manager runs.
  await waitFor(
    () =>
      run("wmctrl", ["-m"], { env }).then(
        () => true,
        () => false,
      ),
    "openbox",
  );

  return {
    display,
    async xdotool(...args) {
      const { stdout } = await run("xdotool", args, { env });
      return stdout.trim();
    },
    screenshot(file) {
      writeFileSync(file, xwdToPng(readFileSync(path.join(fbdir, "Xvfb_screen0"))));
    },
    countPixels([r, g, b]) {
      const { pixels, width, height, at } = xwdPixels(readFileSync(path.join(fbdir, "Xvfb_screen0")));
      let n = 0;
      for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
          const p = at(x, y);
          if (pixels[p + 2] === r && pixels[p + 1] === g && pixels[p] === b) n++;
        }
      }
      return n;
    },
    async stop() {
      for (const child of children.reverse()) {
        if (child.exitCode !== null) continue;
        await new Promise<void>((resolve) => {
          child.once("exit", () => resolve());
          child.kill("SIGTERM");
        });
      }
    },
  };
}

/** Xvfb's screen file is an XWD image: 32 bits per pixel, blue-green-red-pad on little-endian. */
function xwdPixels(xwd: Buffer) {
  const field = (i: number) => xwd.readUInt32BE(i * 4);
  const headerSize = field(0);
  const bytesPerLine = field(12);
  const data = headerSize + field(19) * 12;
  return { pixels: xwd, width: field(4), height: field(5), at: (x: number, y: number) => data + y * bytesPerLine + x * 4 };
}

function xwdToPng(xwd: Buffer): Buffer {
  const { pixels, width, height, at } = xwdPixels(xwd);
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    const out = y * (width * 3 + 1);
    raw[out] = 0;
    for (let x = 0; x < width; x++) {
      const p = at(x, y);
      raw[out + 1 + x * 3] = pixels[p + 2];
      raw[out + 2 + x * 3] = pixels[p + 1];
      raw[out + 3 + x * 3] = pixels[p];
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

function chunk(type: string, body: Buffer): Buffer {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, crc]);
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf: Buffer): number {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
