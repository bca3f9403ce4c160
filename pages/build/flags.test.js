// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { flagImage, supportedLanguages } from '../src/i18n/index.js';
import { FLAG_HEIGHT, FLAG_WIDTH, flagCodes, flagDrawing, flagFiles, renderFlag } from './flags.js';

// A coarse name for a pixel's colour, enough to tell the flags apart.
function colourName([r, g, b]) {
  if (r > 200 && g > 200 && b > 200) return 'white';
  if (r < 50 && g < 50 && b < 50) return 'black';
  if (r > 150 && g < 80 && b < 80) return 'red';
  if (r > 200 && g > 170 && b < 60) return 'yellow';
  if (r > 200 && g > 100 && g <= 170 && b < 100) return 'orange';
  if (b > 90 && b > r + 50 && b > g + 40) return 'blue';
  if (g > r + 40 && g > b + 40) return 'green';
  return `rgb(${r}, ${g}, ${b})`;
}

function pixel(image, x, y) {
  const i = (y * image.width + x) * 4;
  return [...image.pixels.subarray(i, i + 3)];
}

// Points of each flag whose colour names the country: stripes, fields, discs.
// prettier-ignore
const PROBES = {
  gb: [[1, 4, 'blue'], [22, 4, 'blue'], [12, 1, 'red'], [1, 9, 'red'], [12, 9, 'red']],
  in: [[12, 1, 'orange'], [1, 9, 'white'], [22, 9, 'white'], [12, 16, 'green']],
  es: [[12, 1, 'red'], [20, 9, 'yellow'], [12, 16, 'red']],
  fr: [[1, 9, 'blue'], [12, 9, 'white'], [22, 9, 'red']],
  de: [[12, 1, 'black'], [12, 9, 'red'], [12, 16, 'yellow']],
  br: [[1, 1, 'green'], [22, 16, 'green'], [12, 9, 'blue']],
  cn: [[12, 9, 'red'], [20, 15, 'red'], [4, 4, 'yellow']],
  jp: [[1, 1, 'white'], [22, 16, 'white'], [12, 9, 'red']],
  kr: [[1, 1, 'white'], [12, 6, 'red'], [12, 12, 'blue']],
  sa: [[1, 1, 'green'], [22, 16, 'green']],
  ru: [[12, 1, 'white'], [12, 9, 'blue'], [12, 16, 'red']],
};

// Rendered once: the drawings of some flags are large.
const rendered = new Map(flagCodes().map((code) => [code, renderFlag(code)]));
const files = flagFiles();

describe('flag images', () => {
  it('are one per distinct flag of the language table: the eleven the rows name', () => {
    const named = new Set(supportedLanguages.map((o) => flagImage(o)));
    expect([...named].sort()).toEqual(
      flagCodes()
        .map((c) => `./flags/${c}.png`)
        .sort(),
    );
    expect(flagCodes()).toEqual(['gb', 'in', 'es', 'fr', 'de', 'br', 'cn', 'jp', 'kr', 'sa', 'ru']);
    expect([...files.keys()]).toEqual(flagCodes().map((c) => `flags/${c}.png`));
  });

  it('are 24 x 18 PNG files', () => {
    for (const [name, png] of files) {
      expect(png.subarray(0, 8).toString('hex'), name).toBe('89504e470d0a1a0a');
      expect(png.subarray(12, 16).toString('latin1'), name).toBe('IHDR');
      expect([png.readUInt32BE(16), png.readUInt32BE(20)], name).toEqual([FLAG_WIDTH, FLAG_HEIGHT]);
      expect(png.equals(rendered.get(name.slice(6, 8)).png), name).toBe(true);
    }
  });

  it.each(Object.entries(PROBES))('%s shows that country\u2019s flag', (code, probes) => {
    const image = rendered.get(code);
    const seen = probes.map(([x, y]) => [x, y, colourName(pixel(image, x, y))]);
    expect(seen).toEqual(probes);
  });

  it('are fully opaque, with no transparent margin', () => {
    for (const [code, { pixels }] of rendered) {
      const seeThrough = pixels.filter((a, i) => i % 4 === 3 && a !== 255).length;
      expect(seeThrough, code).toBe(0);
    }
  });

  it('take a drawing only for a two-letter code', () => {
    expect(() => flagDrawing('../x')).toThrow(/not a country code/);
    expect(() => flagDrawing('GB')).toThrow(/not a country code/);
  });
});
