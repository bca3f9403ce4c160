// A shortcut recorder: a read-only box that takes the keys pressed while it has the focus
// and shows them as a shortcut text in the form the native side registers and reports
// (modifiers first: shift, control, alt, super; then the key's code value).
import { useEffect, useRef, useState } from 'preact/hooks';
import { shortcutOfPress } from '../services/shortcutKeys.js';

export const RECORDING_PROMPT = 'Press keys...';

/**
 * The shortcut text of one key press, or null while it completes no shortcut that can be
 * registered (a modifier alone, a key the native side cannot grab).
 */
export const shortcutOfKeyPress = shortcutOfPress;

/**
 * `onListening(true)` when the box takes the focus and `onListening(false)` when it loses
 * it or goes away: while it listens, the program's own global shortcuts must stay quiet so
 * that their keys reach the box.
 */
export function ShortcutField({ title, hint, placeholder, value, invalid = false, onChange, onListening }) {
  // True from a click on the box until a complete shortcut is pressed or the focus leaves.
  const [prompting, setPrompting] = useState(false);
  const listening = useRef(false);
  const tell = useRef(onListening);
  tell.current = onListening;

  const listen = (on) => {
    if (listening.current === on) return;
    listening.current = on;
    tell.current?.(on);
  };
  useEffect(() => () => listen(false), []);

  const onKeyDown = (event) => {
    event.preventDefault();
    const text = shortcutOfPress(event);
    // A modifier alone, or a key that cannot be registered: keep waiting for a shortcut.
    if (text === null) return;
    setPrompting(false);
    onChange?.(text);
  };
  return (
    <label class="shortcut-field">
      <span class="shortcut-title">{title}</span>
      <input
        type="text"
        class={`shortcut-input${invalid ? ' invalid' : ''}`}
        aria-invalid={invalid ? 'true' : undefined}
        readOnly
        value={prompting ? RECORDING_PROMPT : (value ?? '')}
        placeholder={placeholder}
        onClick={() => setPrompting(true)}
        onFocus={() => listen(true)}
        onBlur={() => {
          setPrompting(false);
          listen(false);
        }}
        onKeyDown={onKeyDown}
      />
      <span class="shortcut-hint">{hint}</span>
    </label>
  );
}
