// A colour field: a round swatch in the current colour and the colour's text. The system
// colour input sits hidden inside the swatch; the whole box is its label, so a click
// anywhere on it opens the chooser.
import { useEffect, useState } from 'preact/hooks';

/** @param {{defValue: string, label?: string, onChange?: (color: string) => void}} props */
export function ColorPicker({ defValue, label, onChange }) {
  const [value, setValue] = useState(defValue);
  useEffect(() => setValue(defValue), [defValue]);

  const changed = (e) => {
    const color = e.currentTarget.value;
    setValue(color);
    onChange?.(color);
  };

  return (
    <label class="color-container">
      <span class="color-swatch-wrap" style={{ background: value }}>
        <input type="color" value={value} aria-label={label} onInput={changed} />
      </span>
      <span class="color-text">{value}</span>
    </label>
  );
}
