// Pure time-of-day rules: buckets, sky attribute, solar elevation, phase words, the sky gradient
// and the sun's path. Everything works on the device's local clock.

export type Bucket = "morning" | "noon" | "dusk" | "night";
export type SkyAttr = "dusk" | "night" | undefined;

export function bucketOf(hour: number): Bucket {
  if (hour >= 5 && hour < 9) return "morning";
  if (hour >= 9 && hour < 17) return "noon";
  if (hour >= 17 && hour < 19) return "dusk";
  return "night";
}

/** The value of `data-sky`: morning and noon share the day palette and carry no attribute. */
export function skyAttrOf(bucket: Bucket): SkyAttr {
  return bucket === "dusk" || bucket === "night" ? bucket : undefined;
}

export function currentBucket(now: Date = new Date()): Bucket {
  return bucketOf(now.getHours());
}

/** Local time of day in hours, minutes and seconds as fractions (09:30 is 9.5). */
export function hoursOf(now: Date): number {
  return now.getHours() + now.getMinutes() / 60 + now.getSeconds() / 3600;
}

const RAD = Math.PI / 180;

/** Day of the year counted from midnight starting 31 December of the previous year (1 January is 1). */
export function dayNumber(now: Date): number {
  // Compare wall-clock fields through UTC so daylight-saving shifts do not move the count.
  const wall = Date.UTC(now.getFullYear(), now.getMonth(), now.getDate(), now.getHours(), now.getMinutes(), now.getSeconds());
  const start = Date.UTC(now.getFullYear() - 1, 11, 31);
  return Math.floor((wall - start) / 86_400_000);
}

/** Solar elevation in degrees from the local clock alone (no longitude or equation-of-time correction). */
export function solarElevation(now: Date, latitude = 35): number {
  const declination = -23.44 * Math.cos((2 * Math.PI * (dayNumber(now) + 10)) / 365);
  const hourAngle = 15 * (hoursOf(now) - 12);
  const phi = latitude * RAD;
  const delta = declination * RAD;
  const sin = Math.sin(phi) * Math.sin(delta) + Math.cos(phi) * Math.cos(delta) * Math.cos(hourAngle * RAD);
  return Math.asin(Math.max(-1, Math.min(1, sin))) / RAD;
}

export type PhaseWord = "星夜" | "拂晓" | "暮色" | "日出" | "日落" | "清晨" | "黄昏" | "正午" | "上午" | "午后";

/** The sun's phase from its elevation (degrees) and the time of day (hours as a fraction). */
export function phaseWord(elevation: number, hours: number): PhaseWord {
  const morning = hours < 12;
  if (elevation < -12) return "星夜";
  if (elevation < -4) return morning ? "拂晓" : "暮色";
  if (elevation < 3) return morning ? "日出" : "日落";
  if (elevation < 15) return morning ? "清晨" : "黄昏";
  if (hours >= 11 && hours <= 13.5) return "正午";
  return morning ? "上午" : "午后";
}

export function currentPhaseWord(now: Date = new Date()): PhaseWord {
  const t = now.getHours() + now.getMinutes() / 60;
  return phaseWord(solarElevation(now), t);
}

interface SkyStop {
  hour: number;
  top: string;
  middle: string;
  bottom: string;
  onSky: string;
  night: number;
}

const SKY_STOPS: readonly SkyStop[] = [
  { hour: 0, top: "#01020A", middle: "#0B1330", bottom: "#1A2340", onSky: "#E9EDF7", night: 1 },
  { hour: 4.5, top: "#0A1430", middle: "#2C3160", bottom: "#6B5266", onSky: "#EEF0F6", night: 1 },
  { hour: 6, top: "#2A4272", middle: "#7D7FA8", bottom: "#E0A878", onSky: "#F2F3F6", night: 0.5 },
  { hour: 7.5, top: "#6F97C9", middle: "#C3B4AD", bottom: "#FFDFAE", onSky: "#1E3A6E", night: 0 },
  { hour: 10, top: "#4D83BD", middle: "#9DC0E2", bottom: "#DCE9F6", onSky: "#12305E", night: 0 },
  { hour: 13, top: "#3F7EC4", middle: "#86B6E6", bottom: "#CFDFF0", onSky: "#0E2A57", night: 0 },
  { hour: 17, top: "#4D83BD", middle: "#A6C4E0", bottom: "#E8DFCB", onSky: "#12305E", night: 0 },
  { hour: 19, top: "#27406E", middle: "#B8724F", bottom: "#F5A468", onSky: "#1E3A6E", night: 0.2 },
  { hour: 20.5, top: "#0D1836", middle: "#3A3462", bottom: "#8A4F5C", onSky: "#EEF0F6", night: 0.72 },
  { hour: 22, top: "#01020A", middle: "#0B1330", bottom: "#1A2340", onSky: "#E9EDF7", night: 1 },
  { hour: 24, top: "#01020A", middle: "#0B1330", bottom: "#1A2340", onSky: "#E9EDF7", night: 1 },
];

export interface SkyColors {
  top: string;
  middle: string;
  bottom: string;
  onSky: string;
  night: number;
}

function mixHex(a: string, b: string, f: number): string {
  const channel = (hex: string, i: number) => parseInt(hex.slice(1 + 2 * i, 3 + 2 * i), 16);
  let out = "#";
  for (let i = 0; i < 3; i++) {
    const ca = channel(a, i);
    const v = Math.max(0, Math.min(255, Math.round(ca + (channel(b, i) - ca) * f)));
    out += v.toString(16).padStart(2, "0").toUpperCase();
  }
  return out;
}

/** The sky's gradient, text colour and night weight at hour t (any real number; wraps to a day). */
export function skyAt(t: number): SkyColors {
  const h = ((t % 24) + 24) % 24;
  let i = SKY_STOPS.findIndex((s, k) => k + 1 < SKY_STOPS.length && s.hour <= h && h <= SKY_STOPS[k + 1].hour);
  if (i < 0) i = 0;
  const lo = SKY_STOPS[i];
  const hi = SKY_STOPS[i + 1];
  const span = hi.hour - lo.hour || 1;
  const f = (h - lo.hour) / span;
  return {
    top: mixHex(lo.top, hi.top, f),
    middle: mixHex(lo.middle, hi.middle, f),
    bottom: mixHex(lo.bottom, hi.bottom, f),
    onSky: f < 0.5 ? lo.onSky : hi.onSky,
    night: lo.night + (hi.night - lo.night) * f,
  };
}

/** Where the sun stands in percent of the sky's width and height, or null before 06:00 and after 19:00. */
export function sunPosition(t: number): { x: number; y: number } | null {
  const a = (t - 6) / 13;
  if (a < 0 || a > 1) return null;
  const c = Math.sin(Math.PI * a);
  return { x: 8 + 84 * a, y: 62 - 48 * c };
}

/** Opacity of the sun disc; its halo is 0.85 of this. */
export function sunOpacity(t: number, night: number): number {
  if (!sunPosition(t) || night >= 0.4) return 0;
  return 1 - 2.5 * night;
}

export function starsOpacity(night: number): number {
  return Math.max(0, (night - 0.15) / 0.85);
}

export interface Star {
  cx: number;
  cy: number;
  r: number;
  opacity: number;
}

/** The 42 fixed stars, in a 100 by 100 box. */
export const STARS: readonly Star[] = Array.from({ length: 42 }, (_, k) => ({
  cx: ((37.7 * k) % 97) + 1,
  cy: ((17.3 * k) % 60) + 1,
  r: (k % 3) * 0.18 + 0.35,
  opacity: 0.3 + ((13 * k) % 70) / 100,
}));

/** Colours of the background layer for a bucket. */
export function backgroundColors(bucket: Bucket): { base: string; highlight: string; grain: number } {
  switch (bucket) {
    case "dusk":
      return { base: "#F0E4CD", highlight: "#FAF4E6", grain: 0.035 };
    case "night":
      return { base: "#16171B", highlight: "#1F2126", grain: 0.05 };
    default:
      return { base: "#F5F0E5", highlight: "#FDFBF4", grain: 0.035 };
  }
}
