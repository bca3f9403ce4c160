// The three brightness modes, and the level and tint a record holds for each.

/** @typedef {'day' | 'night' | 'standard'} BrightnessModeText */

export const BrightnessMode = Object.freeze({
  Day: 'day',
  Night: 'night',
  Standard: 'standard',
});

/** The record field that holds the level of `mode`; any other text names the standard one. */
export function levelField(mode) {
  if (mode === BrightnessMode.Day) return 'dayOpacity';
  if (mode === BrightnessMode.Night) return 'nightOpacity';
  return 'opacity';
}

const pick = (record, mode, day, night, standard) => {
  const m = mode ?? record.mode;
  if (m === BrightnessMode.Day) return record[day];
  if (m === BrightnessMode.Night) return record[night];
  return record[standard];
};

/**
 * The level of `mode` (the record's own mode when absent or null); any other text than
 * "day" and "night" gives the standard level.
 */
export function levelForMode(record, mode) {
  return record[levelField(mode ?? record.mode)];
}

/** The tint of `mode`, chosen as `levelForMode` chooses the level. */
export function tintForMode(record, mode) {
  return pick(record, mode, 'dayColor', 'nightColor', 'color');
}
