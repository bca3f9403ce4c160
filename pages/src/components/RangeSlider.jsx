// A range input whose track is filled up to its value. It shows the `value` it is given;
// each move, each new value from outside, and the first value when it mounts, is reported
// as a number, so that the owner can keep the value the input may have brought into range.
import { useLayoutEffect, useRef } from 'preact/hooks';

/** Where `value` lies between `min` and `max`, in percent; 0 when the range is empty. */
export function rangeProgress(value, min, max) {
  const lo = Number(min);
  const hi = Number(max);
  return hi === lo ? 0 : ((Number(value) - lo) / (hi - lo)) * 100;
}

const fill = (el, min, max) =>
  el.style.setProperty('--range-progress', `${rangeProgress(Number(el.value), min, max)}%`);

/**
 * @param {{value: string | number, min: string, max: string, step: string,
 *   margin?: number, label?: string, onChange?: (value: number) => void}} props
 */
export function RangeSlider({ value, min, max, step, margin = 0, label, onChange }) {
  // The value is taken from the props in the render itself, never copied into state: a copy
  // that an effect kept in step lagged a render behind when two values came in one frame
  // (two levels from a shortcut press), reported the older one, got it back and so on for
  // ever.
  const input = useRef(null);
  const report = useRef(onChange);
  report.current = onChange;
  // The user's last move, already reported: the owner handing it back is no new value.
  const moved = useRef(null);

  // The input may have brought the value into its range and onto its steps: what it holds
  // now is what is drawn and reported.
  useLayoutEffect(() => {
    const el = input.current;
    fill(el, min, max);
    const echo = moved.current !== null && Number(value) === moved.current;
    moved.current = null;
    if (!echo) report.current?.(Number(el.value));
  }, [value, min, max]);

  const onInput = (e) => {
    const el = e.currentTarget;
    fill(el, min, max);
    moved.current = Number(el.value);
    report.current?.(moved.current);
  };

  return (
    <input
      ref={input}
      type="range"
      class="range-bar"
      min={min}
      max={max}
      step={step}
      value={String(value)}
      aria-label={label}
      style={{ margin: `${margin}px 0` }}
      onInput={onInput}
    />
  );
}
