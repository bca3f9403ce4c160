// What counts as a record in a parsed JSON text or an event's payload.

/** A JSON object: not null, not a list. */
export const isPlainObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
