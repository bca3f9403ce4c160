// The flag images of the language list, made when the pages are built: flag-icons' 4:3
// drawings rendered to 24 x 18 PNG files with resvg. One image per distinct flag code of
// the language table, named after the code in lower case ("in.png" for the ten Indian
// languages).
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { Resvg } from '@resvg/resvg-js';
import { supportedLanguages } from '../src/i18n/index.js';

export const FLAG_WIDTH = 24;
export const FLAG_HEIGHT = 18;

const require = createRequire(import.meta.url);

/** The distinct flag codes of the language table, lower case, in table order. */
export function flagCodes(languages = supportedLanguages) {
  return [...new Set(languages.map((o) => o.flagCode.toLowerCase()))];
}

/** The drawing of one country's flag from the flag set. */
export function flagDrawing(code) {
  if (!/^[a-z]{2}$/.test(code)) throw new Error(`not a country code: ${code}`);
  return readFileSync(require.resolve(`flag-icons/flags/4x3/${code}.svg`));
}

/** One flag as {width, height, pixels (RGBA rows), png}. */
export function renderFlag(code) {
  const image = new Resvg(flagDrawing(code), {
    fitTo: { mode: 'width', value: FLAG_WIDTH },
    font: { loadSystemFonts: false },
  }).render();
  if (image.width !== FLAG_WIDTH || image.height !== FLAG_HEIGHT) {
    throw new Error(`the ${code} flag renders at ${image.width} x ${image.height}, not ${FLAG_WIDTH} x ${FLAG_HEIGHT}`);
  }
  return { width: image.width, height: image.height, pixels: image.pixels, png: image.asPng() };
}

/** The page files of the flags: "flags/<code>.png" -> PNG bytes. */
export function flagFiles(languages = supportedLanguages) {
  return new Map(flagCodes(languages).map((code) => [`flags/${code}.png`, renderFlag(code).png]));
}
