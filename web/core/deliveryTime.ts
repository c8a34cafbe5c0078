// 每周回礼 and 送达时刻 travel with the account: the service keeps them, and each version of the
// account reads them back at start into its stored preferences, which the weekly gift's
// notification follows. A service without them (404), or one out of reach, leaves the stored
// copy as it is.
//
// Views may use: loadDeliveryTime, chooseDeliveryTime, loadWeeklyGiftSwitch.

import { fetchDeliveryTime, fetchDigestDelivery, getToken, isNotFound, saveDeliveryTime, type ServiceDeliveryTime } from "./api";
import { readPreferences, writePreferences, type DeliveryTime } from "./preferences";

/** The service's answer as a moment; none when it holds none (or nothing this page understands). */
export function momentOf(answer: ServiceDeliveryTime | null | undefined): DeliveryTime | null {
  if (!answer) return null;
  const { day, time } = answer;
  if (typeof day !== "number" || !Number.isInteger(day) || day < 0 || day > 6) return null;
  if (typeof time !== "string" || !/^([01]\d|2[0-3]):[0-5]\d$/.test(time)) return null;
  return { weekday: day, time };
}

/** Reads the account's moment into the stored preferences; yields whether it changed them. */
export async function loadDeliveryTime(): Promise<boolean> {
  if (!getToken()) return false;
  let moment: DeliveryTime | null;
  try {
    moment = momentOf(await fetchDeliveryTime());
  } catch {
    return false;
  }
  const now = readPreferences().delivery;
  if (!moment || (moment.weekday === now.weekday && moment.time === now.time)) return false;
  writePreferences({ delivery: moment });
  return true;
}

/**
 * Stores the moment here and with the account. When the account could not keep it (other than a
 * service without it), the stored copy goes back to what it was, since the next start would read
 * the account's anyway, and the failure is thrown.
 */
export async function chooseDeliveryTime(at: DeliveryTime): Promise<void> {
  const before = readPreferences().delivery;
  writePreferences({ delivery: at });
  if (!getToken()) return;
  try {
    await saveDeliveryTime(at.weekday, at.time);
  } catch (failure) {
    if (isNotFound(failure)) return;
    writePreferences({ delivery: before });
    throw failure;
  }
}

/** Reads whether the account's weekly gift is on into the stored preferences; yields whether it changed them. */
export async function loadWeeklyGiftSwitch(): Promise<boolean> {
  if (!getToken()) return false;
  let enabled: unknown;
  try {
    enabled = (await fetchDigestDelivery()).enabled;
  } catch {
    return false;
  }
  if (typeof enabled !== "boolean" || enabled === readPreferences().weeklyGift) return false;
  writePreferences({ weeklyGift: enabled });
  return true;
}
