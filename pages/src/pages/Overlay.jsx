// The overlay page of window "main": it dims the screen by painting its whole body in the
// tint of the current mode at that mode's level, acts on the global shortcuts, stores every
// level change from the shortcuts, the tray and the toolbar, runs the schedule and
// announces changes of mode.
//
// The animated border and its label stay in the document (so their look is defined in one
// place) but this full-screen view never paints or animates them: the page tells the
// native side the effective values with "prism-border", and the native side draws the ring
// in small click-through windows. Idle, the page runs nothing but its schedule timer.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { translate } from '../i18n/index.js';
import {
  BrightnessMode,
  currentScheduleMode,
  hexToRgbText,
  levelForMode,
  loadSettings,
  saveSettings,
  tintForMode,
} from '../services/helperService.js';
import { emit, invoke, listen } from '../shell/ipc.js';

export const MODE_GLYPHS = new Map([
  [BrightnessMode.Day, '\u{1F506}'],
  [BrightnessMode.Night, '\u23FE'],
  [BrightnessMode.Standard, '\u{1F324}'],
]);

const MODE_MESSAGE_KEYS = new Map([
  [BrightnessMode.Day, 'notify_day_message'],
  [BrightnessMode.Night, 'notify_night_message'],
  [BrightnessMode.Standard, 'notify_standard_message'],
]);

const BORDER_KINDS = new Set(['conic', 'linear', 'radial']);

// Seconds the ring stands still after it appears (the --rainbow-speed variable).
export const BORDER_DELAY_SECONDS = 8;

const FIRST_CHECK_MS = 300;
const CHECK_EVERY_MS = 10_000;
const TOAST_SHOWN_MS = 3_500;
const TOAST_FADE_MS = 250;

const TOAST_STYLES_ID = 'vl-notification-styles';
const TOAST_CONTAINER_ID = 'vl-notification-container';
const TOAST_STYLES = `
#${TOAST_CONTAINER_ID} {
  position: fixed;
  top: 18px;
  left: 50%;
  transform: translateX(-50%);
  display: flex;
  flex-direction: column;
  align-items: center;
  gap: 8px;
  z-index: 9999;
  pointer-events: none;
}
.vl-notification-toast {
  background: rgba(28, 28, 36, 0.92);
  color: #f2f2f5;
  font-family: "Poppins", sans-serif;
  font-size: 13px;
  font-weight: 500;
  padding: 10px 18px;
  border-radius: 10px;
  box-shadow: 0 6px 20px rgba(0, 0, 0, 0.35);
  white-space: nowrap;
  opacity: 0;
  transform: translateY(-8px);
  transition: opacity 0.25s ease, transform 0.25s ease;
}
.vl-notification-toast.show {
  opacity: 1;
  transform: translateY(0);
}
`;

const isPlainObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const finiteOrNull = (n) => (Number.isFinite(n) ? n : null);
const quietly = (promise) => Promise.resolve(promise).catch(() => {});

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

/** The record field that holds the level of `mode`. */
export function levelField(mode) {
  if (mode === BrightnessMode.Day) return 'dayOpacity';
  if (mode === BrightnessMode.Night) return 'nightOpacity';
  return 'opacity';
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

/** Adds the toasts' style element to the head once. */
export function ensureToastStyles(doc = document) {
  if (doc.getElementById(TOAST_STYLES_ID)) return;
  const style = doc.createElement('style');
  style.id = TOAST_STYLES_ID;
  style.textContent = TOAST_STYLES;
  doc.head.appendChild(style);
}

/** Shows `message` for 3.5 s at the top of the screen; toasts shown together stack. */
export function showToast(message, doc = document) {
  let container = doc.getElementById(TOAST_CONTAINER_ID);
  if (!container) {
    container = doc.createElement('div');
    container.id = TOAST_CONTAINER_ID;
    doc.body.appendChild(container);
  }
  const toast = doc.createElement('div');
  toast.className = 'vl-notification-toast';
  toast.textContent = message;
  container.appendChild(toast);
  requestAnimationFrame(() => toast.classList.add('show'));
  setTimeout(() => {
    toast.classList.remove('show');
    setTimeout(() => {
      toast.remove();
      if (container.children.length === 0) container.remove();
    }, TOAST_FADE_MS);
  }, TOAST_SHOWN_MS);
}

export function Overlay() {
  // Read from storage once, when the page starts; drawing again does not read it again.
  const [record, setRecord] = useState(loadSettings);
  const [borderOn, setBorderOn] = useState(false);
  const [percent, setPercent] = useState(0);

  // Handlers act on the record the page last drew.
  const drawn = useRef(record);
  drawn.current = record;

  const painted = useRef(null);
  const border = useRef({ pending: null, sent: null, timer: 0 });

  const page = useMemo(() => {
    const paint = () => {
      const rec = drawn.current;
      const level = levelForMode(rec);
      const background = `rgba(${hexToRgbText(tintForMode(rec))}, ${level})`;
      // Writing the same value again would only cost a style pass.
      if (background !== painted.current) {
        painted.current = background;
        document.body.style.background = background;
        // The native side fills the window with the same tint under the page, which stays
        // transparent: a repaint of the whole screen by the web view is slow here.
        quietly(emit('overlay-tint', { rgb: hexToRgbText(tintForMode(rec)), level }));
      }
      setPercent(percentOf(level));
    };

    const laid = (fields) => setRecord((prev) => ({ ...prev, ...fields }));

    const storeLevel = (level) => {
      const field = levelField(drawn.current.mode);
      saveSettings({ [field]: level });
      laid({ [field]: level });
    };

    const onShortcut = async (text) => {
      const step = stepForShortcut(drawn.current, text);
      if (step.quit) {
        quietly(emit('exit-app', ''));
        return;
      }
      await quietly(emit('shortcut-opacity', step.level));
      storeLevel(step.level);
    };

    const replaceRecord = (next) => {
      if (isPlainObject(next)) setRecord(next);
    };

    const syncShortcuts = (texts) => {
      if (!isPlainObject(texts)) return;
      const fields = {};
      for (const key of ['increase', 'decrease', 'quit']) if (key in texts) fields[key] = texts[key];
      laid(fields);
    };

    const announce = async (rec, mode) => {
      const message = modeMessage(rec, mode);
      try {
        await invoke('notify', { title: `${translate('app_name')} \u00b7 ${translate('tagline')}`, body: message });
      } catch (error) {
        console.error('Notification error:', error);
      }
      showToast(message);
    };

    // One check at a time: a slow notification must not get the same change announced
    // twice by the next tick.
    let checking = false;
    const checkSchedule = async () => {
      if (checking) return;
      const rec = drawn.current;
      const next = currentScheduleMode(rec);
      const old = rec.mode;
      if (old == null || old === next) return;
      checking = true;
      try {
        await announce(rec, next);
        await quietly(emit('shift-changed', next));
        laid({ mode: next });
      } finally {
        checking = false;
      }
    };

    const listeners = [
      ['shortcut-triggered', (e) => onShortcut(e.payload)],
      ['accessibility-opacity', (e) => storeLevel(e.payload)],
      ['trayicon-opacity', (e) => storeLevel(e.payload)],
      ['config-changed', (e) => replaceRecord(e.payload)],
      ['sync-shortcuts', (e) => syncShortcuts(e.payload)],
    ];

    return { paint, checkSchedule, listeners };
  }, []);

  // Every change of the record repaints and sets the border switch.
  useLayoutEffect(() => {
    setBorderOn(drawn.current.isPrismEnabled);
    page.paint();
  }, [record]);

  useEffect(() => {
    let live = true;
    const stops = [];
    (async () => {
      for (const [event, handler] of page.listeners) {
        if (!live) return;
        try {
          const stop = await listen(event, handler);
          if (live) stops.push(stop);
          else stop();
        } catch (error) {
          console.error(`The overlay cannot listen to ${event}:`, error);
        }
      }
    })();

    ensureToastStyles(document);
    const first = setTimeout(() => {
      page.paint();
      page.checkSchedule();
    }, FIRST_CHECK_MS);
    const every = setInterval(() => {
      page.checkSchedule();
      page.paint();
    }, CHECK_EVERY_MS);

    quietly(emit('reg-shortcuts', drawn.current));

    return () => {
      live = false;
      clearTimeout(first);
      clearInterval(every);
      clearTimeout(border.current.timer);
      for (const stop of stops) stop();
    };
  }, []);

  const showBorder = Boolean(borderOn);

  // The native side hears of every change of the border's effective values, once per
  // change: updates of one turn (the switch and the percentage follow the record) are
  // gathered and sent together.
  useLayoutEffect(() => {
    const b = border.current;
    b.pending = borderPayload(record, showBorder, percent);
    if (b.timer) return;
    b.timer = setTimeout(() => {
      b.timer = 0;
      const text = JSON.stringify(b.pending);
      if (text === b.sent) return;
      b.sent = text;
      quietly(emit('prism-border', b.pending));
    }, 0);
  }, [record, showBorder, percent]);

  const width = ringSize(record.prismWidth);
  const radius = ringSize(record.prismRadius);
  const px = (n) => (n === null ? undefined : `${n}px`);

  return (
    <div class="vl-prismatic">
      {showBorder ? (
        <div
          class={`prismatic-outline ${record.prismMode}`}
          style={{ animationDuration: `${record.prismSpeed}s`, padding: px(width), borderRadius: px(radius) }}
        />
      ) : null}
      {showBorder ? (
        <div class="prismatic-branding" style={{ bottom: px(width) }}>
          {translate('app_name')}
          <span class="ascii-icon">{MODE_GLYPHS.get(record.mode) ?? ''}</span>
          <span>{percent}</span>
        </div>
      ) : null}
    </div>
  );
}
