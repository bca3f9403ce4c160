// Two segments side by side, A and B; B is lit when `isOn` is true. A click (unless
// `readonly`) makes the switch busy for a moment, then reports the clicked segment's value.
// The switch keeps no value of its own: its user passes the new `isOn`.
import { useEffect, useRef, useState } from 'preact/hooks';
import { Spinner } from './Spinner.jsx';
import './controls.css';

export const SEGMENT_BUSY_MS = 400;

/**
 * @param {{isOn: boolean, readonly?: boolean, onChange?: (value: unknown) => void,
 *   a: {icon: preact.ComponentChild, label: string, value: unknown},
 *   b: {icon: preact.ComponentChild, label: string, value: unknown}}} props
 */
export function SegmentedSwitch({ isOn, readonly = false, onChange, a, b }) {
  const [busy, setBusy] = useState(false);
  const timer = useRef(0);
  useEffect(() => () => clearTimeout(timer.current), []);

  const choose = (segment) => {
    if (readonly || busy) return;
    setBusy(true);
    timer.current = setTimeout(() => {
      setBusy(false);
      onChange?.(segment.value);
    }, SEGMENT_BUSY_MS);
  };

  const segment = (s, lit) => (
    <button
      type="button"
      class={`segment${lit ? ' lit' : ''}`}
      disabled={busy}
      aria-pressed={lit}
      tabIndex={readonly ? -1 : 0}
      onClick={() => choose(s)}
    >
      <span class="segment-icon">{busy && !lit ? <Spinner size={14} /> : s.icon}</span>
      <span class="segment-label">{s.label}</span>
    </button>
  );

  return (
    <div class={`segmented-switch${readonly ? ' readonly' : ''}`}>
      {segment(a, !isOn)}
      {segment(b, Boolean(isOn))}
    </div>
  );
}
