// A shortcut recorder: a read-only box that takes the keys pressed while it has the focus
// and shows them as a shortcut text (modifiers first: shift, control, alt).
import { useState } from 'preact/hooks';
import { normalizeShortcut } from '../services/helperService.js';

export const RECORDING_PROMPT = 'Press keys...';
const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt']);

/**
 * The shortcut text of one key press: the held modifiers in the order Shift, Control, Alt,
 * then the key's name unless it is one of those, normalised. The native side reports a
 * pressed shortcut with its modifiers in this same order, and the overlay acts only on a
 * stored text equal to the report, so a recording with Alt in another order would never
 * act. The Meta key is no modifier here: pressed alone it is the key "meta".
 */
export function shortcutOfKeyPress(event) {
  const parts = [];
  if (event.shiftKey) parts.push('Shift');
  if (event.ctrlKey) parts.push('Control');
  if (event.altKey) parts.push('Alt');
  if (!MODIFIER_KEYS.has(event.key)) parts.push(event.key);
  return normalizeShortcut(parts.join('+'));
}

export function ShortcutField({ title, hint, placeholder, value, onChange }) {
  // True from a click on the box until the next key press or the loss of focus.
  const [prompting, setPrompting] = useState(false);
  const onKeyDown = (event) => {
    event.preventDefault();
    setPrompting(false);
    onChange?.(shortcutOfKeyPress(event));
  };
  return (
    <label class="shortcut-field">
      <span class="shortcut-title">{title}</span>
      <input
        type="text"
        class="shortcut-input"
        readOnly
        value={prompting ? RECORDING_PROMPT : (value ?? '')}
        placeholder={placeholder}
        onClick={() => setPrompting(true)}
        onBlur={() => setPrompting(false)}
        onKeyDown={onKeyDown}
      />
      <span class="shortcut-hint">{hint}</span>
    </label>
  );
}
