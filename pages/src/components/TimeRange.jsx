// A titled pair of time inputs, "from" To "to". Each value follows its start value; a
// change of either input reports both, start first.
import { useEffect, useState } from 'preact/hooks';

/**
 * @param {{title: string, from: string, to: string,
 *   onChange?: (from: string, to: string) => void}} props
 */
export function TimeRange({ title, from, to, onChange }) {
  const [start, setStart] = useState(from);
  const [end, setEnd] = useState(to);
  useEffect(() => setStart(from), [from]);
  useEffect(() => setEnd(to), [to]);

  const changeStart = (e) => {
    const value = e.currentTarget.value;
    setStart(value);
    onChange?.(value, end);
  };
  const changeEnd = (e) => {
    const value = e.currentTarget.value;
    setEnd(value);
    onChange?.(start, value);
  };

  return (
    <div class="time-range">
      <span class="field-title">{title}</span>
      <div class="time-range-field">
        <input type="time" value={start} aria-label={`${title} from`} onInput={changeStart} />
        <span class="time-range-to">To</span>
        <input type="time" value={end} aria-label={`${title} to`} onInput={changeEnd} />
      </div>
    </div>
  );
}
