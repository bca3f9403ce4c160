// The overlay page of window "main": it dims the screen with the tint of the current mode
// at that mode's level, acts on the global shortcuts, stores every level change from the
// shortcuts, the tray and the toolbar, runs the schedule and announces changes of mode.
//
// The page draws nothing but an empty root and its toasts. It reports what the screen
// shows to the native side, which paints it below and around this transparent full-screen
// view: the tint and its level with "overlay-tint", the animated border and its label with
// "prism-border" (their effective values, computed from the record). Idle, the page runs
// nothing but its schedule timer.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { Toasts, useToasts } from '../components/Toasts.jsx';
import { translate } from '../i18n/index.js';
import { isPlainObject } from '../services/json.js';
import { BrightnessMode, levelField, levelForMode, tintForMode } from '../services/modes.js';
import { currentScheduleMode } from '../services/schedule.js';
import { loadSettings, saveSettings } from '../services/settings.js';
import { hexToRgbText } from '../services/tint.js';
import { emitQuietly, invoke } from '../shell/ipc.js';
import { useShellEvents } from '../shell/useShellEvents.js';

export const MODE_GLYPHS = new Map([
  [BrightnessMode.Day, '\u{1F506}'],
  [BrightnessMode.Night, '\u23FE'],
  [BrightnessMode.Standard, '\u{1F324}'],
]);

export const MODE_MESSAGE_KEYS = new Map([
  [BrightnessMode.Day, 'notify_day_message'],
  [BrightnessMode.Night, 'notify_night_message'],
  [BrightnessMode.Standard, 'notify_standard_message'],
]);

const BORDER_KINDS = new Set(['conic', 'linear', 'radial']);

// Seconds the ring stands still after it appears (the --rainbow-speed variable).
export const BORDER_DELAY_SECONDS = 8;

const FIRST_CHECK_MS = 300;
const CHECK_EVERY_MS = 10_000;
const finiteOrNull = (n) => (Number.isFinite(n) ? n : null);

/** Whole percent of a level, halves upwards. */
export const percentOf = (level) => Math.round(level * 100);

/**
 * Ring width or corner radius in px: the integer part of the value's decimal text plus 2
 * (1.9 -> 3), or null when the text has no integer part.
 */
export function ringSize(value) {
  const whole = parseInt(String(value), 10);
  return Number.isNaN(whole) ? null : whole + 2;
}

/**
 * The level after a shortcut report: `{quit: true}` for the quit shortcut, else the new
 * level (increase and decrease step by 0.05 within 0..1, two decimals; any other text
 * leaves it). Quit is tested before increase, increase before decrease.
 */
export function stepForShortcut(record, text) {
  const level = levelForMode(record);
  if (text === record.quit) return { quit: true };
  if (text === record.increase) return { level: Number(Math.min(1, level + 0.05).toFixed(2)) };
  if (text === record.decrease) return { level: Number(Math.max(0, level - 0.05).toFixed(2)) };
  return { level };
}

/** The text of a change to `mode`: "Night Mode Activated • Brightness: 50%". */
export function modeMessage(record, mode) {
  const key = MODE_MESSAGE_KEYS.get(mode) ?? MODE_MESSAGE_KEYS.get(BrightnessMode.Standard);
  return `${translate(key)} \u2022 Brightness: ${percentOf(levelForMode(record, mode))}%`;
}

/** The tint the screen shows for the record: its colour as "r,g,b" and its level. */
function tintOf(record) {
  return { rgb: hexToRgbText(tintForMode(record)), level: levelForMode(record) };
}

/** What the native side needs to draw the border: the effective values of the page. */
export function borderPayload(record, borderOn, percent) {
  const kind = record.prismMode;
  return {
    enabled: Boolean(borderOn) && BORDER_KINDS.has(kind),
    kind,
    period: finiteOrNull(Number(record.prismSpeed)),
    delay: BORDER_DELAY_SECONDS,
    width: ringSize(record.prismWidth),
    radius: ringSize(record.prismRadius),
    label: {
      name: translate('app_name'),
      glyph: MODE_GLYPHS.get(record.mode) ?? '',
      percent: finiteOrNull(percent),
    },
  };
}

export function Overlay() {
  // Read from storage once, when the page starts; drawing again does not read it again.
  const [record, setRecord] = useState(loadSettings);
  // The record as last changed, ahead of its drawing: handlers and timers read it, and of
  // two shortcut reports a few milliseconds apart the second steps from the level the
  // first stored before the page has drawn it.
  const current = useRef(record);
  // The tint last told to the native side (each change is told once).
  const painted = useRef(null);
  // The shortcut reports under way, chained one after the other.
  const reports = useRef(Promise.resolve());
  // A schedule check under way: a slow notification must not get the same change
  // announced twice by the next tick.
  const checking = useRef(false);
  const toasts = useToasts();
  const showToast = toasts.show;

  const change = useCallback((next) => {
    current.current = next;
    setRecord(next);
  }, []);
  const laid = useCallback((fields) => change({ ...current.current, ...fields }), [change]);

  // The native side paints the tint under this transparent page: a repaint of the whole
  // screen by the web view is slow here.
  const paint = useCallback(() => {
    const tint = tintOf(current.current);
    const text = JSON.stringify(tint);
    if (text === painted.current) return;
    painted.current = text;
    emitQuietly('overlay-tint', tint);
  }, []);

  const storeLevel = (level) => {
    const field = levelField(current.current.mode);
    saveSettings({ [field]: level });
    laid({ [field]: level });
    // The tint goes out now: the page drawing again first (later, in its own turn) would
    // hold up a level that a key press changed.
    paint();
  };

  const handleShortcut = async (text) => {
    const step = stepForShortcut(current.current, text);
    if (step.quit) {
      emitQuietly('exit-app', '');
      return;
    }
    await emitQuietly('shortcut-opacity', step.level);
    storeLevel(step.level);
  };

  // Reports are handled one after the other, each stepping from the level the one before
  // it stored: a key press sends two (key down, key up) a few milliseconds apart, and the
  // second must not step from the level the first started from.
  const onShortcut = (text) => {
    // One report that fails (storage refusing the level) must not stop the ones after it.
    reports.current = reports.current
      .then(() => handleShortcut(text))
      .catch((error) => console.error('Shortcut report failed:', error));
    return reports.current;
  };

  const checkSchedule = useCallback(async () => {
    if (checking.current) return;
    const rec = current.current;
    const next = currentScheduleMode(rec);
    const old = rec.mode;
    if (old == null || old === next) return;
    checking.current = true;
    try {
      const message = modeMessage(rec, next);
      try {
        await invoke('notify', { title: `${translate('app_name')} \u00b7 ${translate('tagline')}`, body: message });
      } catch (error) {
        console.error('Notification error:', error);
      }
      showToast(message);
      await emitQuietly('shift-changed', next);
      laid({ mode: next });
    } finally {
      checking.current = false;
    }
  }, [laid, showToast]);

  useShellEvents({
    'shortcut-triggered': onShortcut,
    'accessibility-opacity': storeLevel,
    'trayicon-opacity': storeLevel,
    'config-changed': (next) => {
      if (isPlainObject(next)) change(next);
    },
    'sync-shortcuts': (texts) => {
      if (!isPlainObject(texts)) return;
      const fields = {};
      for (const key of ['increase', 'decrease', 'quit']) if (key in texts) fields[key] = texts[key];
      laid(fields);
    },
  });

  // Every change of the record repaints.
  useLayoutEffect(() => paint(), [record, paint]);

  useEffect(() => {
    const first = setTimeout(() => {
      paint();
      checkSchedule();
    }, FIRST_CHECK_MS);
    const every = setInterval(() => {
      checkSchedule();
      paint();
    }, CHECK_EVERY_MS);
    return () => {
      clearTimeout(first);
      clearInterval(every);
    };
  }, [paint, checkSchedule]);

  // The shortcuts are registered once, with the record the page started with.
  useEffect(() => {
    emitQuietly('reg-shortcuts', current.current);
  }, []);

  // The native side hears of every change of the border's effective values, once per change.
  const border = JSON.stringify(borderPayload(record, record.isPrismEnabled, percentOf(levelForMode(record))));
  useLayoutEffect(() => {
    emitQuietly('prism-border', JSON.parse(border));
  }, [border]);

  // The page's root fills the window and stays empty; the toasts lie over it.
  return (
    <>
      <div class="vl-prismatic" />
      <Toasts toasts={toasts.toasts} gone={toasts.gone} />
    </>
  );
}
