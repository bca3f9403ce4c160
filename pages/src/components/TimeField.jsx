// A 24-hour time "HH:MM" edited as two parts, the hours and the minutes, each a spin button
// of its own that takes the keyboard as time fields do elsewhere: digits fill the focused
// part, and once no further digit could make a valid number (two typed, or one that no
// second digit could follow) the focus moves on to the minutes; the up and down arrows
// step a part round, the left and right arrows move between the parts, Backspace and
// Delete clear one. Every change is reported at once as the whole time.
import { useEffect, useRef, useState } from 'preact/hooks';

const PARTS = [
  { name: 'hours', max: 23 },
  { name: 'minutes', max: 59 },
];

/** The hours and minutes of "HH:MM" (or "H:MM"), or nulls when it is not a time of day. */
export function timeParts(text) {
  const match = /^(\d{1,2}):(\d{2})$/.exec(typeof text === 'string' ? text : '');
  if (!match) return [null, null];
  const parts = [Number(match[1]), Number(match[2])];
  return parts.every((v, i) => v <= PARTS[i].max) ? parts : [null, null];
}

const two = (value) => (value === null ? '--' : String(value).padStart(2, '0'));

/** "HH:MM"; a part not set yet counts as 0. */
export const timeText = (parts) => parts.map((v) => two(v ?? 0)).join(':');

/**
 * A digit typed into a part (largest value `max`) whose earlier digit `pending` ('' for
 * none) waits for a second one: the part's new value, the digit that now waits, and whether
 * the part is complete.
 */
export function typeDigit(max, pending, digit) {
  if (pending !== '') {
    const both = Number(pending + digit);
    if (both <= max) return { value: both, pending: '', complete: true };
  }
  // A first digit, or one that would make too large a number with the one before: it starts
  // the part afresh, and fills it when no second digit could follow it.
  const value = Number(digit);
  if (value * 10 > max) return { value, pending: '', complete: true };
  return { value, pending: digit, complete: false };
}

/**
 * @param {{value: string, label: string, onChange?: (value: string) => void}} props
 */
export function TimeField({ value, label, onChange }) {
  const [parts, setParts] = useState(() => timeParts(value));
  // The latest parts, ahead of the next drawing: keys may come faster than the page draws.
  const latest = useRef(parts);
  const pending = useRef(['', '']);
  const fields = [useRef(null), useRef(null)];
  useEffect(() => {
    latest.current = timeParts(value);
    setParts(latest.current);
  }, [value]);

  const set = (index, part) => {
    const next = latest.current.map((v, i) => (i === index ? part : (v ?? 0)));
    latest.current = next;
    setParts(next);
    onChange?.(timeText(next));
  };
  const focus = (index) => fields[index]?.current?.focus();

  const keyDown = (index) => (e) => {
    const { max } = PARTS[index];
    const current = latest.current[index] ?? 0;
    if (/^[0-9]$/.test(e.key)) {
      const typed = typeDigit(max, pending.current[index], e.key);
      pending.current[index] = typed.pending;
      set(index, typed.value);
      if (typed.complete) focus(index + 1);
    } else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
      pending.current[index] = '';
      set(index, (current + (e.key === 'ArrowUp' ? 1 : max)) % (max + 1));
    } else if (e.key === 'Backspace' || e.key === 'Delete') {
      pending.current[index] = '';
      set(index, 0);
    } else if (e.key === 'ArrowRight' || e.key === 'ArrowLeft') {
      focus(index + (e.key === 'ArrowRight' ? 1 : -1));
    } else {
      return;
    }
    e.preventDefault();
  };

  const part = (index) => {
    const { name, max } = PARTS[index];
    return (
      <span
        ref={fields[index]}
        class="time-field-part"
        role="spinbutton"
        tabIndex={0}
        aria-label={`${label} ${name}`}
        aria-valuemin={0}
        aria-valuemax={max}
        aria-valuenow={parts[index] ?? undefined}
        aria-valuetext={two(parts[index])}
        onKeyDown={keyDown(index)}
        // Each visit starts the part afresh: the first digit typed is its first.
        onFocus={() => (pending.current[index] = '')}
      >
        {two(parts[index])}
      </span>
    );
  };

  return (
    <span class="time-field" role="group" aria-label={label}>
      {part(0)}
      <span class="time-field-colon" aria-hidden="true">
        :
      </span>
      {part(1)}
    </span>
  );
}
