// The floating accessibility toolbar: a vertical pill with the product name and the current
// percentage written along its sides, a plus button, eight level bars around a round centre
// button that shows the mode's glyph and resets the level to 50 %, and a minus button, all
// over a wave whose height follows the percentage. Pressing anywhere on it but on a button
// drags its window around the screen.
//
// The page stores nothing: a level chosen here goes out as "accessibility-opacity" and the
// overlay page stores it. It follows levels set elsewhere and changes of mode by events.
//
// The wave and the pill's fill are not painted here. A canvas redrawn on every animation
// frame keeps the web view compositing its window all the time; instead the page tells the
// native side what the wave needs ("toolbar-wave": the percentage, where the pill lies in
// the window, its border and corner radius and the device scale) and the native side draws
// the pill's fill and the wave under this page, which stays transparent there, only while
// the window is shown. The canvas stays in the document, empty, as the wave's layer.
import Minus from 'lucide-preact/icons/minus';
import Plus from 'lucide-preact/icons/plus';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { isAccessibilityEnabled } from '../services/accessibilitySwitch.js';
import { isPlainObject } from '../services/json.js';
import { BrightnessMode, levelField, levelForMode } from '../services/modes.js';
import { loadSettings } from '../services/settings.js';
import { emitQuietly, invoke, quietly } from '../shell/ipc.js';
import { useShellEvents } from '../shell/useShellEvents.js';

export const UPPER_BARS = Object.freeze([90, 80, 70, 60]);
export const LOWER_BARS = Object.freeze([40, 30, 20, 10]);
export const STEP = 5;
export const CENTRE_LEVEL = 50;
// A press becomes a drag once the pointer is more than this far (straight line) from it.
export const DRAG_THRESHOLD = 4;
export const BRAND = 'Ombravista';
export const WAVE_EVENT = 'toolbar-wave';

const STANDARD_LOOK = Object.freeze({ glyph: '\u{1F324}', accent: '#9cee04', hoverAccent: '#94d41d' });
const LOOKS = new Map([
  [BrightnessMode.Day, Object.freeze({ glyph: '\u2600\uFE0E', accent: '#f5ad36', hoverAccent: '#e39918' })],
  [BrightnessMode.Night, Object.freeze({ glyph: '\u23FE', accent: '#ff7d03', hoverAccent: '#df7715' })],
  [BrightnessMode.Standard, STANDARD_LOOK],
]);

/** The glyph and accents of a mode; any other mode has no glyph and the standard colours. */
export function modeLook(mode) {
  return LOOKS.get(mode) ?? { ...STANDARD_LOOK, glyph: '' };
}

/** The percentage a record shows: its mode's level × 100, rounded to a whole number. */
export function recordPercent(record) {
  return Math.round(levelForMode(record) * 100);
}

/**
 * The percentage a level from another page or the tray shows: × 100 rounded to two
 * decimals, so a single-precision 0.3 shows as 30. Nothing for what is not a number.
 */
export function eventPercent(level) {
  if (typeof level !== 'number' || !Number.isFinite(level)) return null;
  return Math.round(level * 100 * 100) / 100;
}

/** The level of a choice of `target` percent: clamped to 0..100, over 100, not rounded. */
export function levelOfChoice(target) {
  return Math.max(0, Math.min(100, target)) / 100;
}

/** Whether the bar of `value` lights at `percent`. */
export const barActive = (percent, value) => percent >= value;

/**
 * One pointer movement of a drag: `drag` holds the press point (startX, startY) and the
 * last point sent (lastX, lastY). Past the threshold the offset from the last point is
 * sent and the pointer becomes the last point; within it nothing changes.
 * @returns {{dragging: boolean, dx: number, dy: number}} dx and dy are 0 when nothing is sent
 */
export function dragMove(drag, x, y) {
  if (Math.hypot(x - drag.startX, y - drag.startY) <= DRAG_THRESHOLD) return { dragging: false, dx: 0, dy: 0 };
  const dx = x - drag.lastX;
  const dy = y - drag.lastY;
  drag.lastX = x;
  drag.lastY = y;
  return { dragging: true, dx, dy };
}

const px = (text) => {
  const n = parseFloat(text);
  return Number.isFinite(n) ? n : 0;
};

/**
 * Where the pill lies in the window and what the native side needs to draw its fill and
 * the wave under it, in CSS pixels: its border box, its border width and corner radius as
 * styled (the native side reduces a radius that does not fit as CSS does), the device
 * scale and the percentage.
 */
export function wavePayload(element, percent, win = window) {
  const box = element.getBoundingClientRect();
  const style = win.getComputedStyle(element);
  return {
    percent,
    x: box.left,
    y: box.top,
    width: box.width,
    height: box.height,
    border: px(style.borderTopWidth),
    radius: px(style.borderTopLeftRadius),
    scale: win.devicePixelRatio || 1,
  };
}

// A change of mode: the record's mode and the percentage of that mode's level in it.
function modeChanged(state, mode) {
  const record = { ...state.record, mode };
  return { record, percent: recordPercent(record) };
}

// One of the round buttons: its accessible name, its tooltip (the name unless given).
function CircleButton({ centre = false, label, tooltip = label, onClick, children }) {
  return (
    <button
      type="button"
      class={centre ? 'ov-circle-btn ov-center-btn' : 'ov-circle-btn'}
      aria-label={label}
      title={tooltip}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export function AccessibilityToolbar() {
  // Loaded once; the page draws first with 50 % and then computes it from the record.
  const [state, setState] = useState(() => ({ record: loadSettings(), percent: 50 }));
  const [dragging, setDragging] = useState(false);
  const { record, percent } = state;

  const toolbar = useRef(null);
  // Where the pill lies, measured once the page has drawn its first frame; null before.
  const [geometry, setGeometry] = useState(null);
  // The wave last told to the native side (each change is told once).
  const sentWave = useRef(null);

  // Every change of the record recomputes the percentage.
  const replaceRecord = (next) => setState({ record: next, percent: recordPercent(next) });

  const choose = (target) => {
    const level = levelOfChoice(target);
    setState((s) => {
      const next = { ...s.record, [levelField(s.record.mode)]: level };
      return { record: next, percent: recordPercent(next) };
    });
    emitQuietly('accessibility-opacity', level);
  };

  const showLevel = (level) => {
    const p = eventPercent(level);
    if (p !== null) setState((s) => ({ ...s, percent: p }));
  };

  useShellEvents([
    ['shortcut-opacity', showLevel],
    ['trayicon-opacity', showLevel],
    ['config-changed', (next) => isPlainObject(next) && replaceRecord(next)],
    ['shift-changed', (mode) => setState((s) => modeChanged(s, mode))],
  ]);

  // The wave follows the percentage once it has started.
  useLayoutEffect(() => {
    if (!geometry) return;
    const payload = { ...geometry, percent };
    const text = JSON.stringify(payload);
    if (text === sentWave.current) return;
    sentWave.current = text;
    emitQuietly(WAVE_EVENT, payload);
  }, [geometry, percent]);

  useEffect(() => {
    setState((s) => ({ ...s, percent: recordPercent(s.record) }));
    // The pill's place and size, null while it is not there.
    const pillPlace = () => {
      if (!toolbar.current) return null;
      const { percent: _ignored, ...where } = wavePayload(toolbar.current, 0);
      return where;
    };
    const measure = () => {
      const where = pillPlace();
      if (where) setGeometry(where);
    };
    // The wave starts once the page has drawn its first frame (so the pill's fill never
    // shows without the pill), with the pill's place and size.
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        frame = 0;
        measure();
      });
    });
    // The page may load before its window is first shown, in a view of another size: the
    // pill, centred in the window, moves when the view takes the window's size, and the
    // wave goes with it.
    const resized = () => {
      const where = pillPlace();
      // Only once the wave has started: before, the first frame's measure starts it.
      if (where) setGeometry((started) => (started ? where : started));
    };
    window.addEventListener('resize', resized);
    // The program starts the toolbar hidden and leaves it to this page: shown once the
    // page is there to draw it, and never when the toolbar is switched off.
    quietly(invoke(isAccessibilityEnabled() ? 'openAccessibilityWindow' : 'hideAccessibilityWindow'));
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener('resize', resized);
      // The page is going: the native side stops the wave.
      emitQuietly(WAVE_EVENT, null);
    };
  }, []);

  // A press on the pill, not on a button, starts a drag; the page listens to the pointer
  // on its whole window until the button is released, and never waits for a move.
  const drag = useRef(null);
  useEffect(() => () => drag.current?.stop(), []);
  const onMouseDown = (e) => {
    if (e.target instanceof Element && e.target.closest('button')) return;
    drag.current?.stop();
    const x = Math.round(e.screenX);
    const y = Math.round(e.screenY);
    const d = { startX: x, startY: y, lastX: x, lastY: y };
    const onMove = (m) => {
      const step = dragMove(d, Math.round(m.screenX), Math.round(m.screenY));
      if (!step.dragging) return;
      setDragging(true);
      if (step.dx !== 0 || step.dy !== 0) quietly(invoke('move_window_by', { dx: step.dx, dy: step.dy }));
    };
    const stop = () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', stop);
      if (drag.current === d) drag.current = null;
      setDragging(false);
    };
    d.stop = stop;
    drag.current = d;
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', stop);
  };

  const look = modeLook(record.mode);
  const bar = (value) => (
    <button
      type="button"
      key={value}
      class={barActive(percent, value) ? 'ov-level-btn active' : 'ov-level-btn'}
      aria-label={`Set brightness to ${value}%`}
      title={`${value}%`}
      onClick={() => choose(value)}
    />
  );

  return (
    <div
      ref={toolbar}
      class="ov-toolbar"
      role="group"
      aria-label="Accessibility brightness toolbar"
      style={{ '--accent': look.accent, '--hover-accent': look.hoverAccent, cursor: dragging ? 'grabbing' : 'grab' }}
      onMouseDown={onMouseDown}
    >
      <canvas />
      <span class="ov-brand">{BRAND}</span>
      <span class="ov-percentage">{`${percent}%`}</span>
      <CircleButton label="Increase brightness" onClick={() => choose(percent + STEP)}>
        <Plus />
      </CircleButton>
      <div class="ov-levels">{UPPER_BARS.map(bar)}</div>
      <CircleButton centre label="Reset brightness to 50%" tooltip="Reset to 50%" onClick={() => choose(CENTRE_LEVEL)}>
        {look.glyph}
      </CircleButton>
      <div class="ov-levels">{LOWER_BARS.map(bar)}</div>
      <CircleButton label="Decrease brightness" onClick={() => choose(percent - STEP)}>
        <Minus />
      </CircleButton>
    </div>
  );
}
