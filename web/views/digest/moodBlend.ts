// The Mood cover's colours and weather, blended from five presets by the week's mood coordinate.

export type Rgb = readonly [number, number, number];

export type MoodPresetName = "clear" | "spark" | "tense" | "dusk" | "fog";

export interface MoodLook {
  stops: readonly [Rgb, Rgb, Rgb];
  brightness: number;
  saturation: number;
  driftSec: number;
  spots: number;
  rain: number;
  mist: number;
  horizon: number;
}

export interface MoodPreset extends MoodLook {
  name: MoodPresetName;
  /** Place in the mood plane: valence and arousal. */
  v: number;
  a: number;
  prior: number;
}

export interface MoodBlend extends MoodLook {
  /** The cover is light, so its text must be dark. */
  lightText: boolean;
}

/** In blend order. */
export const MOOD_PRESETS: readonly MoodPreset[] = [
  {
    name: "clear", v: 0.78, a: 0.28, prior: 1,
    stops: [[207, 228, 233], [245, 239, 224], [242, 217, 167]],
    brightness: 1.06, saturation: 0.78, driftSec: 76, spots: 0, rain: 0, mist: 0, horizon: 0,
  },
  {
    name: "spark", v: 0.8, a: 0.8, prior: 1,
    stops: [[242, 178, 108], [232, 138, 160], [127, 180, 216]],
    brightness: 1.08, saturation: 1.12, driftSec: 24, spots: 0.9, rain: 0, mist: 0, horizon: 0,
  },
  {
    name: "tense", v: 0.26, a: 0.76, prior: 1,
    stops: [[147, 165, 186], [76, 92, 124], [46, 58, 85]],
    brightness: 0.86, saturation: 0.82, driftSec: 34, spots: 0, rain: 0.55, mist: 0, horizon: 0,
  },
  {
    name: "dusk", v: 0.26, a: 0.24, prior: 1,
    stops: [[51, 58, 86], [60, 48, 82], [122, 82, 56]],
    brightness: 0.78, saturation: 0.62, driftSec: 110, spots: 0, rain: 0, mist: 0, horizon: 1,
  },
  {
    name: "fog", v: 0.5, a: 0.5, prior: 2.2,
    stops: [[237, 234, 226], [223, 227, 230], [204, 211, 216]],
    brightness: 1, saturation: 0.4, driftSec: 140, spots: 0, rain: 0, mist: 0.85, horizon: 0,
  },
];

/** Below this confidence the week's coordinate is not trusted and the neutral point is used. */
export const MIN_CONFIDENCE = 0.4;
const NEUTRAL = 0.5;

/** Each preset's share of the blend, adding up to 1, in preset order. */
export function moodWeights(v: number, a: number, confidence = 1): number[] {
  const [x, y] = confidence < MIN_CONFIDENCE ? [NEUTRAL, NEUTRAL] : [v, a];
  const raw = MOOD_PRESETS.map((p) => p.prior / ((x - p.v) ** 2 + (y - p.a) ** 2 + 0.02));
  const sum = raw.reduce((s, w) => s + w, 0);
  return raw.map((w) => w / sum);
}

type Scalar = "brightness" | "saturation" | "driftSec" | "spots" | "rain" | "mist" | "horizon";
const SCALARS: readonly Scalar[] = ["brightness", "saturation", "driftSec", "spots", "rain", "mist", "horizon"];

export function moodBlend(v: number, a: number, confidence = 1): MoodBlend {
  const weights = moodWeights(v, a, confidence);
  const mix = (pick: (p: MoodPreset) => number) => MOOD_PRESETS.reduce((s, p, k) => s + pick(p) * weights[k], 0);
  const stop = (i: number): Rgb => [mix((p) => p.stops[i][0]), mix((p) => p.stops[i][1]), mix((p) => p.stops[i][2])];
  const scalars = Object.fromEntries(SCALARS.map((key) => [key, mix((p) => p[key])])) as Record<Scalar, number>;
  const stops = [stop(0), stop(1), stop(2)] as const;
  const firstMean = (stops[0][0] + stops[0][1] + stops[0][2]) / 3;
  return { stops, ...scalars, lightText: scalars.brightness * firstMean > 175 };
}

const rgb = ([r, g, b]: Rgb) => `rgb(${Math.trunc(r)},${Math.trunc(g)},${Math.trunc(b)})`;

/** The custom properties the cover's layers read. */
export function moodStyleVars(blend: MoodBlend): Record<string, string> {
  return {
    "--s1": rgb(blend.stops[0]),
    "--s2": rgb(blend.stops[1]),
    "--s3": rgb(blend.stops[2]),
    "--b": String(blend.brightness),
    "--sat": String(blend.saturation),
    "--drift": `${blend.driftSec}s`,
    "--spots": String(blend.spots),
    "--rain": String(blend.rain),
    "--mist": String(blend.mist),
    "--horizon": String(blend.horizon),
  };
}
