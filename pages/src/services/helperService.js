// The settings record shared by the overlay, the settings window and the toolbar: its
// defaults, loading, saving and resetting in local storage, the schedule, the level and
// tint of a mode, the tint's colour components, the shortcut normaliser and the stored
// switch of the accessibility toolbar. Nothing is kept here between calls: every function
// reads local storage afresh.
import { emit } from '../shell/ipc.js';

/** @typedef {'day' | 'night' | 'standard'} BrightnessModeText */

export const BrightnessMode = Object.freeze({
  Day: 'day',
  Night: 'night',
  Standard: 'standard',
});

/**
 * The settings record, as stored under "omvst-cfg" (compact JSON, fields in this order,
 * keys unknown to the defaults kept after them).
 * @typedef {object} OverlaySettings
 * @property {number} opacity level in mode "standard", 0..1
 * @property {string} color tint in mode "standard", "#rrggbb"
 * @property {string} increase shortcut that raises the level
 * @property {string} decrease shortcut that lowers the level
 * @property {string} quit shortcut that ends the program
 * @property {string} prismMode "linear", "radial" or "conic"
 * @property {boolean} isPrismEnabled whether the border effect is shown
 * @property {number} prismWidth ring width, px
 * @property {number} prismSpeed animation period, seconds
 * @property {number} prismRadius corner radius, px
 * @property {BrightnessModeText} mode the mode whose level and tint are shown
 * @property {number} dayOpacity
 * @property {string} dayColor
 * @property {string} dayFrom "HH:MM", inclusive
 * @property {string} dayTo "HH:MM", exclusive
 * @property {boolean} canUseDayMode
 * @property {number} nightOpacity
 * @property {string} nightColor
 * @property {string} nightFrom "HH:MM", inclusive
 * @property {string} nightTo "HH:MM", exclusive; may lie before nightFrom
 * @property {boolean} canUseNightMode
 */

/** @type {Readonly<OverlaySettings>} */
export const defaultSettings = Object.freeze({
  opacity: 0.5,
  color: '#000000',
  increase: 'control+ArrowUp',
  decrease: 'control+ArrowDown',
  quit: 'shift+control+KeyQ',
  prismMode: 'conic',
  isPrismEnabled: true,
  prismWidth: 1,
  prismSpeed: 5,
  prismRadius: 0,
  mode: BrightnessMode.Standard,
  dayOpacity: 0.35,
  dayColor: '#1d1812',
  dayFrom: '08:00',
  dayTo: '16:00',
  canUseDayMode: true,
  nightOpacity: 0.5,
  nightColor: '#201b0a',
  nightFrom: '19:00',
  nightTo: '04:00',
  canUseNightMode: true,
});

export const SETTINGS_KEY = 'omvst-cfg';
export const ACCESSIBILITY_KEY = 'omvst-accessibility';

// Stored texts that mean "no record yet".
const EMPTY_RECORD_TEXTS = new Set(['', '{}', 'null', 'undefined']);

const storage = () => globalThis.localStorage;

const isPlainObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// Tells the native side the three shortcut texts; nobody waits for it or looks at it.
function sendShortcuts(record) {
  const { increase, decrease, quit } = record;
  try {
    Promise.resolve(emit('reg-shortcuts', { increase, decrease, quit })).catch(() => {});
  } catch {
    // The bridge is missing: nothing to tell.
  }
}

/**
 * Reads the record: the defaults with every stored field laid over them. A fresh record
 * (nothing stored) gets the mode of the clock and is stored at once; a stored text that is
 * not JSON gives the defaults and stays as it is. Sends "reg-shortcuts" every time.
 * @returns {OverlaySettings}
 */
export function loadSettings() {
  const text = storage().getItem(SETTINGS_KEY);
  const fresh = text === null || EMPTY_RECORD_TEXTS.has(text);
  let stored = {};
  try {
    stored = JSON.parse(text ?? '{}');
  } catch {
    stored = {};
  }
  const record = { ...defaultSettings, ...(isPlainObject(stored) ? stored : {}) };
  if (fresh) {
    record.mode = currentScheduleMode(record);
    storage().setItem(SETTINGS_KEY, JSON.stringify(record));
  }
  sendShortcuts(record);
  return record;
}

/**
 * Lays `fields` over the stored record (given values win, new keys are added) and stores
 * the whole record. The "reg-shortcuts" it sends carries the texts stored before the save.
 * @param {Partial<OverlaySettings> & Record<string, unknown>} fields
 */
export function saveSettings(fields) {
  const record = { ...loadSettings(), ...(isPlainObject(fields) ? fields : {}) };
  storage().setItem(SETTINGS_KEY, JSON.stringify(record));
}

/**
 * Forgets the stored record and returns a fresh default one, which is stored at once.
 * @returns {OverlaySettings}
 */
export function resetSettings() {
  storage().removeItem(SETTINGS_KEY);
  return loadSettings();
}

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
  return pick(record, mode, 'dayOpacity', 'nightOpacity', 'opacity');
}

/** The tint of `mode`, chosen as `levelForMode` chooses the level. */
export function tintForMode(record, mode) {
  return pick(record, mode, 'dayColor', 'nightColor', 'color');
}

/**
 * "#1d1812" -> "29,24,18". The text after the first character is read as a hexadecimal
 * number as far as its hex digits go (none gives 0); its bits 16-23, 8-15 and 0-7 are the
 * three components. A short form is not expanded: "#fff" gives "0,15,255".
 * @param {string} tint
 */
export function hexToRgbText(tint) {
  const digits = /^[0-9a-fA-F]*/.exec(String(tint ?? '').slice(1))[0];
  // Only the low 24 bits matter, and they are the last six digits.
  const value = digits === '' ? 0 : parseInt(digits.slice(-6), 16);
  return [(value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff].join(',');
}

const SHORTCUT_PARTS = new Map([
  ['ctrl', 'control'],
  ['control', 'control'],
  ['alt', 'alt'],
  ['shift', 'shift'],
  ['cmd', 'meta'],
  ['command', 'meta'],
  ['up', 'ArrowUp'],
  ['arrowup', 'ArrowUp'],
  ['down', 'ArrowDown'],
  ['arrowdown', 'ArrowDown'],
  ['left', 'ArrowLeft'],
  ['arrowleft', 'ArrowLeft'],
  ['right', 'ArrowRight'],
  ['arrowright', 'ArrowRight'],
  ['enter', 'Enter'],
  ['esc', 'Escape'],
  ['escape', 'Escape'],
  ['space', 'Space'],
  ['tab', 'Tab'],
  ['backspace', 'Backspace'],
  ['delete', 'Delete'],
]);

/**
 * The pages' form of a shortcut text: every "+"-separated part lower-cased and mapped
 * (aliases to key names, one character to "Key" + that character in upper case, anything
 * else left lower-cased), in the given order, nothing dropped or merged.
 * @param {string} text
 */
export function normalizeShortcut(text) {
  return String(text)
    .split('+')
    .map((part) => {
      const lower = part.toLowerCase();
      const named = SHORTCUT_PARTS.get(lower);
      if (named !== undefined) return named;
      if ([...lower].length === 1) return `Key${lower.toUpperCase()}`;
      return lower;
    })
    .join('+');
}

/** The stored switch of the accessibility toolbar: on unless a text says otherwise. */
export function isAccessibilityEnabled() {
  const text = storage().getItem(ACCESSIBILITY_KEY);
  if (text === null || text === '') return true;
  return ['true', '1', 'on'].includes(text.toLowerCase());
}

/** Stores the switch of the accessibility toolbar as "true" or "false". */
export function setAccessibilityEnabled(enabled) {
  storage().setItem(ACCESSIBILITY_KEY, enabled ? 'true' : 'false');
}
