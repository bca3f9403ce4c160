// A range input whose track is filled up to its value. Its value follows `defValue`; each
// change of the value, and the first value when it mounts, is reported as a number.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';

/** Where `value` lies between `min` and `max`, in percent; 0 when the range is empty. */
export function rangeProgress(value, min, max) {
  const lo = Number(min);
  const hi = Number(max);
  return hi === lo ? 0 : ((Number(value) - lo) / (hi - lo)) * 100;
}

/**
 * @param {{defValue: string | number, min: string, max: string, step: string,
 *   margin?: number, label?: string, onChange?: (value: number) => void}} props
 */
export function RangeSlider({ defValue, min, max, step, margin = 0, label, onChange }) {
  // The user's last move, with the start value it was made over. A new start value takes
  // over in the same render, not in an effect after it: an effect that followed it lagged
  // a render behind when two start values came in one frame (two levels from a shortcut
  // press), reported the older one, got it back as the start value and so on for ever.
  const [moved, setMoved] = useState(() => ({ over: defValue, value: String(defValue) }));
  const value = Object.is(moved.over, defValue) ? moved.value : String(defValue);
  const input = useRef(null);
  const report = useRef(onChange);
  report.current = onChange;

  // The input may have brought the value into its range and onto its steps: what it holds
  // now is what is drawn and reported.
  useLayoutEffect(() => {
    const el = input.current;
    const shown = Number(el.value);
    el.style.setProperty('--range-progress', `${rangeProgress(shown, min, max)}%`);
    report.current?.(shown);
  }, [value, min, max]);

  return (
    <input
      ref={input}
      type="range"
      class="range-bar"
      min={min}
      max={max}
      step={step}
      value={value}
      aria-label={label}
      style={{ margin: `${margin}px 0` }}
      onInput={(e) => setMoved({ over: defValue, value: e.currentTarget.value })}
    />
  );
}
