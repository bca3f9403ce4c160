// A range input whose track is filled up to its value: it shows the `value` it is given,
// brought into its range and onto its steps as the input holds it, and reports each move
// by the user as a number. A new value from its owner is only shown, never reported.

/** Where `value` lies between `min` and `max`, in percent; 0 when the range is empty. */
export function rangeProgress(value, min, max) {
  const lo = Number(min);
  const hi = Number(max);
  return hi === lo ? 0 : ((Number(value) - lo) / (hi - lo)) * 100;
}

/**
 * The number a range input from `min` to `max` by `step` holds when given `value`: within
 * the range and on a step, as the document's own input brings it (the middle of the range
 * for what is not a number).
 */
export function sliderValue(value, min, max, step) {
  const input = document.createElement('input');
  input.type = 'range';
  input.min = String(min);
  input.max = String(max);
  input.step = String(step);
  input.value = String(value);
  return Number(input.value);
}

const fillOf = (value, min, max) => `${rangeProgress(value, min, max)}%`;

/**
 * @param {{value: string | number, min: string, max: string, step: string,
 *   margin?: number, label?: string, onChange?: (value: number) => void}} props
 */
export function RangeSlider({ value, min, max, step, margin = 0, label, onChange }) {
  const shown = sliderValue(value, min, max, step);
  const onInput = (e) => {
    const el = e.currentTarget;
    // The track follows the thumb at once, before the owner draws the value again.
    el.style.setProperty('--range-progress', fillOf(el.value, min, max));
    onChange?.(Number(el.value));
  };
  return (
    <input
      type="range"
      class="range-bar"
      min={min}
      max={max}
      step={step}
      value={String(shown)}
      aria-label={label}
      style={{ margin: `${margin}px 0`, '--range-progress': fillOf(shown, min, max) }}
      onInput={onInput}
    />
  );
}
