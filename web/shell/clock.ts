// Header clock and version line: pure text rules.

export const CLOCK_TICK_MS = 15_000;

export function clockText(now: Date): string {
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(now.getHours())}:${two(now.getMinutes())}`;
}

/** What follows the build stamp once the version check has answered (null answer = failed). */
export type VersionCheck = "pending" | "latest" | "newer" | "failed";

export function versionCheckOf(answer: { builtAt?: unknown } | null, buildStamp: string): VersionCheck {
  if (!answer || typeof answer.builtAt !== "string") return "failed";
  return answer.builtAt === buildStamp ? "latest" : "newer";
}
