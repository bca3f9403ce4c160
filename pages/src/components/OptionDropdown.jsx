// A field showing the current option; a click opens the list of all options below it. A
// choice is reported at once, closes the list and shows a spinner in the field for a
// moment. A press outside leaves the list open.
import { Check, ChevronDown, ChevronUp } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { Spinner } from './Spinner.jsx';
import { listStyle, useListPlacement } from './useListPlacement.js';
import './controls.css';

export const OPTION_BUSY_MS = 500;

/** "conic" -> "Conic". */
export const capitalized = (text) => {
  const s = String(text ?? '');
  return s.charAt(0).toUpperCase() + s.slice(1);
};

/**
 * @param {{options: string[], value: string, label?: string,
 *   onChange?: (option: string) => void}} props
 */
export function OptionDropdown({ options, value, label, onChange }) {
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const timer = useRef(0);
  const box = useRef(null);
  const list = useRef(null);
  const placement = useListPlacement(open, box, list);
  useEffect(() => () => clearTimeout(timer.current), []);

  const choose = (option) => {
    onChange?.(option);
    setOpen(false);
    setBusy(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setBusy(false), OPTION_BUSY_MS);
  };

  const Chevron = open ? ChevronUp : ChevronDown;
  return (
    <div class="option-field option-dropdown" ref={box}>
      <button
        type="button"
        class="option-dropdown-field"
        aria-label={label}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <span class="option-dropdown-value">{capitalized(value)}</span>
        {busy ? <Spinner size={16} class="option-dropdown-spinner" /> : <Chevron size={18} aria-hidden="true" />}
      </button>
      {open ? (
        <div class={`option-list list-${placement.side}`} role="listbox" ref={list} style={listStyle(placement)}>
          {options.map((option) => {
            const current = option === value;
            return (
              <button
                type="button"
                role="option"
                aria-selected={current}
                class={`option-row${current ? ' active' : ''}`}
                onClick={() => choose(option)}
              >
                <span>{capitalized(option)}</span>
                {current ? <Check size={16} aria-hidden="true" /> : null}
              </button>
            );
          })}
        </div>
      ) : null}
    </div>
  );
}
