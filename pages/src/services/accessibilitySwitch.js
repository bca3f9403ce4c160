// The stored switch of the accessibility toolbar, kept apart from the settings record.

export const ACCESSIBILITY_KEY = 'omvst-accessibility';

const storage = () => globalThis.localStorage;

/** The stored switch of the accessibility toolbar: on unless a text says otherwise. */
export function isAccessibilityEnabled() {
  const text = storage().getItem(ACCESSIBILITY_KEY);
  if (text === null || text === '') return true;
  return ['true', '1', 'on'].includes(text.toLowerCase());
}

/** Stores the switch of the accessibility toolbar as "true" or "false". */
export function setAccessibilityEnabled(enabled) {
  storage().setItem(ACCESSIBILITY_KEY, enabled ? 'true' : 'false');
}
