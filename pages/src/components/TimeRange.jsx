// A titled pair of time fields, "from" To "to". Each value follows its start value; a
// change of either field reports both, start first.
import { useEffect, useState } from 'preact/hooks';
import { TimeField } from './TimeField.jsx';

/**
 * @param {{title: string, from: string, to: string,
 *   onChange?: (from: string, to: string) => void}} props
 */
export function TimeRange({ title, from, to, onChange }) {
  const [start, setStart] = useState(from);
  const [end, setEnd] = useState(to);
  useEffect(() => setStart(from), [from]);
  useEffect(() => setEnd(to), [to]);

  const changeStart = (value) => {
    setStart(value);
    onChange?.(value, end);
  };
  const changeEnd = (value) => {
    setEnd(value);
    onChange?.(start, value);
  };

  return (
    <div class="time-range">
      <span class="field-title">{title}</span>
      <div class="time-range-field">
        <TimeField value={start} label={`${title} from`} onChange={changeStart} />
        <span class="time-range-to">To</span>
        <TimeField value={end} label={`${title} to`} onChange={changeEnd} />
      </div>
    </div>
  );
}
