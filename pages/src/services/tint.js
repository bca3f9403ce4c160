// A tint's colour text in the form the native drawing reads.

/**
 * "#1d1812" -> "29,24,18". The text after the first character is read as a hexadecimal
 * number as far as its hex digits go (none gives 0); its bits 16-23, 8-15 and 0-7 are the
 * three components. A short form is not expanded: "#fff" gives "0,15,255".
 * @param {string} tint
 */
export function hexToRgbText(tint) {
  const digits = /^[0-9a-fA-F]*/.exec(String(tint ?? '').slice(1))[0];
  // Only the low 24 bits matter, and they are the last six digits.
  const value = digits === '' ? 0 : parseInt(digits.slice(-6), 16);
  return [(value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff].join(',');
}
