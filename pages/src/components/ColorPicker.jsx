// A colour field: a round swatch in the colour it is given and the colour's text. The system
// colour input sits hidden inside the swatch; the whole box is its label, so a click
// anywhere on it opens the chooser. Each pick is reported; the owner hands it back.

/** @param {{value: string, label?: string, onChange?: (color: string) => void}} props */
export function ColorPicker({ value, label, onChange }) {
  return (
    <label class="color-container">
      <span class="color-swatch-wrap" style={{ background: value }}>
        <input type="color" value={value} aria-label={label} onInput={(e) => onChange?.(e.currentTarget.value)} />
      </span>
      <span class="color-text">{value}</span>
    </label>
  );
}
