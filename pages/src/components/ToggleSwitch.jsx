// An on/off switch. Flipped by the user, it is busy for a moment (spinner, input disabled)
// and only then reports the new position; a new `isOn` from its user moves it at any time.
import { useEffect, useRef, useState } from 'preact/hooks';
import { Spinner } from './Spinner.jsx';
import './controls.css';

export const SWITCH_BUSY_MS = 400;

export function ToggleSwitch({ isOn, onChange, label }) {
  const [on, setOn] = useState(Boolean(isOn));
  const [busy, setBusy] = useState(false);
  const timer = useRef(0);

  useEffect(() => setOn(Boolean(isOn)), [isOn]);
  useEffect(() => () => clearTimeout(timer.current), []);

  const flip = () => {
    if (busy) return;
    const next = !on;
    setBusy(true);
    timer.current = setTimeout(() => {
      setBusy(false);
      setOn(next);
      onChange?.(next);
    }, SWITCH_BUSY_MS);
  };

  return (
    <div class="toggle-switch-wrap">
      {busy ? <Spinner size={16} class="toggle-switch-spinner" /> : null}
      <label class={`toggle-switch${on ? ' on' : ''}${busy ? ' busy' : ''}`}>
        <input type="checkbox" role="switch" checked={on} disabled={busy} aria-label={label} onChange={flip} />
        <span class="toggle-switch-track">
          <span class="toggle-switch-knob" />
        </span>
      </label>
    </div>
  );
}
