// The shortcut texts the native side can register, and the recorder's way from a key press
// to such a text. The native side reports every use of a shortcut as its modifiers in the
// order shift, control, alt, super, then the key's code value ("shift+control+KeyQ",
// "control+F5", "control+Digit1"); the overlay acts only on a stored text equal to that
// report. So a text is useful only when it is written exactly that way and names a key the
// native side knows (the table in shell/shortcut_keys.cpp).

export const MODIFIER_ORDER = Object.freeze(['shift', 'control', 'alt', 'super']);

const range = (n, f) => Array.from({ length: n }, (_, i) => f(i));

/** The code values of the keys the native side can grab. */
export const SHORTCUT_KEY_CODES = new Set([
  ...range(26, (i) => `Key${String.fromCharCode(65 + i)}`),
  ...range(10, (i) => `Digit${i}`),
  ...range(10, (i) => `Numpad${i}`),
  ...range(24, (i) => `F${i + 1}`),
  'Backquote',
  'Backslash',
  'BracketLeft',
  'BracketRight',
  'Comma',
  'Minus',
  'Period',
  'Slash',
  'Semicolon',
  'Equal',
  'Quote',
  'ArrowUp',
  'ArrowDown',
  'ArrowLeft',
  'ArrowRight',
  'Enter',
  'Escape',
  'Space',
  'Tab',
  'Backspace',
  'Delete',
  'Insert',
  'Home',
  'End',
  'PageUp',
  'PageDown',
  'CapsLock',
  'NumLock',
  'ScrollLock',
  'PrintScreen',
  'Pause',
  'NumpadAdd',
  'NumpadDecimal',
  'NumpadDivide',
  'NumpadEnter',
  'NumpadEqual',
  'NumpadMultiply',
  'NumpadSubtract',
  'MediaPlay',
  'MediaPlayPause',
  'MediaPause',
  'MediaStop',
  'MediaTrackNext',
  'MediaTrackPrevious',
  'AudioVolumeUp',
  'AudioVolumeDown',
  'AudioVolumeMute',
]);

// Key values (the character or name a press produces) of keys whose code value is not
// the same text.
const KEY_VALUE_CODES = new Map([
  [' ', 'Space'],
  ['`', 'Backquote'],
  ['\\', 'Backslash'],
  ['[', 'BracketLeft'],
  [']', 'BracketRight'],
  [',', 'Comma'],
  ['-', 'Minus'],
  ['.', 'Period'],
  ['/', 'Slash'],
  [';', 'Semicolon'],
  ['=', 'Equal'],
  ["'", 'Quote'],
  ['Esc', 'Escape'],
  ['Up', 'ArrowUp'],
  ['Down', 'ArrowDown'],
  ['Left', 'ArrowLeft'],
  ['Right', 'ArrowRight'],
  ['Del', 'Delete'],
  ['Scroll', 'ScrollLock'],
]);

// Keys that only modify another key: pressed alone they complete no shortcut.
const MODIFIER_KEY_VALUES = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'Super', 'Hyper', 'OS']);

/**
 * The native name of the key of one press, or null for a key the native side cannot grab.
 * A letter is named by the character it typed (the native side grabs the key that types
 * that letter on the current layout); any other key by its code value, which does not
 * change with Shift ("!" is still Digit1), and failing that by its key value.
 */
export function keyCodeOfPress(event) {
  const key = typeof event.key === 'string' ? event.key : '';
  if (/^[a-zA-Z]$/.test(key)) return `Key${key.toUpperCase()}`;
  const code = typeof event.code === 'string' ? event.code : '';
  if (SHORTCUT_KEY_CODES.has(code)) return code;
  if (/^[0-9]$/.test(key)) return `Digit${key}`;
  const named = KEY_VALUE_CODES.get(key) ?? key;
  return SHORTCUT_KEY_CODES.has(named) ? named : null;
}

/** Whether the press is of a modifier key alone (the shortcut is not complete yet). */
export const isModifierPress = (event) => MODIFIER_KEY_VALUES.has(event.key);

/**
 * The shortcut text of one key press in the form the native side reports, or null when
 * the press completes no shortcut the native side can register (a modifier alone, or a
 * key it cannot grab).
 */
export function shortcutOfPress(event) {
  if (isModifierPress(event)) return null;
  const code = keyCodeOfPress(event);
  if (code === null) return null;
  const held = { shift: event.shiftKey, control: event.ctrlKey, alt: event.altKey, super: event.metaKey };
  return [...MODIFIER_ORDER.filter((m) => held[m]), code].join('+');
}

/**
 * Whether a stored shortcut text is one the native side registers and reports as written:
 * known modifiers, each once and in the reported order, then one known key.
 */
export function isRegistrableShortcut(text) {
  if (typeof text !== 'string' || text === '') return false;
  const parts = text.split('+');
  const code = parts.pop();
  if (!SHORTCUT_KEY_CODES.has(code)) return false;
  let last = -1;
  for (const part of parts) {
    const at = MODIFIER_ORDER.indexOf(part);
    if (at <= last) return false;
    last = at;
  }
  return true;
}

/**
 * What stops a set of shortcut texts from acting: null when all three can be registered
 * and differ, else {field, reason} for the first one that cannot ("invalid") or repeats
 * an earlier one ("duplicate").
 * @param {{increase: string, decrease: string, quit: string}} texts
 */
export function shortcutSetProblem(texts) {
  const seen = new Set();
  for (const field of ['increase', 'decrease', 'quit']) {
    const text = texts[field];
    if (!isRegistrableShortcut(text)) return { field, reason: 'invalid' };
    if (seen.has(text)) return { field, reason: 'duplicate' };
    seen.add(text);
  }
  return null;
}

// The older, looser form of a shortcut text that the settings record may still hold.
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
