// Which mode the day and night windows of a record give for the local time.
import { BrightnessMode } from './modes.js';

// Minute of the day of a "HH:MM" text; NaN when its parts don't read as numbers, so that
// every comparison with it fails.
function minuteOfDay(time) {
  if (typeof time !== 'string') return NaN;
  const [hours, minutes] = time.split(':');
  return Number(hours) * 60 + Number(minutes);
}

/**
 * The mode the schedule gives for the local time now (seconds ignored). The day window
 * never wraps past midnight and wins where the two windows overlap; the night window wraps
 * when it starts after it ends.
 * @param {OverlaySettings} record
 * @returns {BrightnessModeText}
 */
export function currentScheduleMode(record) {
  const clock = new Date();
  const now = clock.getHours() * 60 + clock.getMinutes();

  if (record.canUseDayMode === true) {
    const from = minuteOfDay(record.dayFrom);
    const to = minuteOfDay(record.dayTo);
    if (from <= now && now < to) return BrightnessMode.Day;
  }
  if (record.canUseNightMode === true) {
    const from = minuteOfDay(record.nightFrom);
    const to = minuteOfDay(record.nightTo);
    const night = from > to ? now >= from || now < to : from <= now && now < to;
    if (night) return BrightnessMode.Night;
  }
  return BrightnessMode.Standard;
}
