// The settings record shared by the overlay, the settings window and the toolbar: its
// defaults, loading, saving and resetting in local storage. Nothing is kept here between
// calls: every function reads local storage afresh.
import { emitQuietly } from '../shell/ipc.js';
import { isPlainObject } from './json.js';
import { BrightnessMode } from './modes.js';
import { currentScheduleMode } from './schedule.js';

export { BrightnessMode };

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
 * @property {import("./modes.js").BrightnessModeText} mode the mode whose level and tint are shown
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

// Stored texts that mean "no record yet".
const EMPTY_RECORD_TEXTS = new Set(['', '{}', 'null', 'undefined']);

const storage = () => globalThis.localStorage;

// Tells the native side the three shortcut texts; nobody waits for it or looks at it.
function sendShortcuts({ increase, decrease, quit }) {
  emitQuietly('reg-shortcuts', { increase, decrease, quit });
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
  let stored;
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
