// The shared stylesheet's themes, read through the style engine of the test document.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';

const here = dirname(fileURLToPath(import.meta.url));
const globalCss = readFileSync(join(here, 'global.css'), 'utf8');
const indexCss = readFileSync(join(here, 'index.css'), 'utf8');

const DARK = {
  '--bg-dark': '#0a0a0f',
  '--bg-glass': 'rgba(255, 255, 255, 0.02)',
  '--glass-border': 'rgba(255, 255, 255, 0.06)',
  '--glass-bg': 'rgba(18, 18, 23, 0.7)',
  '--input-bg': 'rgba(0, 0, 0, 0.4)',
  '--text-primary': '#f8fafc',
  '--text-secondary': '#cbd5e1',
  '--titlebar-border': 'rgba(255, 255, 255, 0.06)',
};
const LIGHT = {
  '--bg-dark': '#f0f4f8',
  '--bg-glass': 'rgba(255, 255, 255, 0.8)',
  '--glass-border': 'rgba(0, 0, 0, 0.06)',
  '--glass-bg': 'rgba(255, 255, 255, 0.85)',
  '--input-bg': 'rgba(255, 255, 255, 0.95)',
  '--text-primary': '#1c2341',
  '--text-secondary': '#301d42',
  '--titlebar-border': 'rgba(0, 0, 0, 0.08)',
};
// The same in both themes.
const FIXED = {
  '--accent-primary': '#667eea',
  '--accent-primary-hover': '#5164bb',
  '--error': '#ef4444',
  '--text-muted': '#64748b',
  '--rainbow-linear': 'linear-gradient(270deg, red, orange, yellow, green, cyan, blue, violet, red)',
  '--rainbow-radial': 'radial-gradient(red, orange, yellow, green, cyan, blue, violet, red)',
  '--rainbow-size': '400% 400%',
  '--rainbow-speed': '8s',
  '--rainbow-radius': '8px',
};

let style;
beforeAll(() => {
  style = document.createElement('style');
  style.textContent = globalCss;
  document.head.appendChild(style);
});
afterAll(() => style.remove());
beforeEach(() => document.documentElement.removeAttribute('data-theme'));

const variables = (names) => {
  const cs = getComputedStyle(document.documentElement);
  return Object.fromEntries(names.map((n) => [n, cs.getPropertyValue(n).trim()]));
};

describe('themes', () => {
  it.each([
    ['no attribute', null, DARK],
    ['"dark"', 'dark', DARK],
    ['"blue"', 'blue', DARK],
    ['"light"', 'light', LIGHT],
  ])('%s gives the matching values; accent, status and rainbow stay', (_name, theme, expected) => {
    if (theme) document.documentElement.setAttribute('data-theme', theme);
    expect(variables(Object.keys(expected))).toEqual(expected);
    expect(variables(Object.keys(FIXED))).toEqual(FIXED);
  });

  it('time inputs get the dark colour scheme only with "dark"', () => {
    document.body.innerHTML = '<input type="time">';
    const input = document.querySelector('input');
    const scheme = () => getComputedStyle(input).getPropertyValue('color-scheme');
    expect(scheme()).toBe('');
    document.documentElement.setAttribute('data-theme', 'blue');
    expect(scheme()).toBe('');
    document.documentElement.setAttribute('data-theme', 'dark');
    expect(scheme()).toBe('dark');
    document.body.innerHTML = '';
  });

  it('the body carries the backdrop: the dark colour and the two glows', () => {
    const cs = getComputedStyle(document.body);
    expect(cs.backgroundColor).toBe('var(--bg-dark)');
    expect(cs.backgroundImage).toBe(
      'radial-gradient(circle at 10% 50%, rgba(99, 102, 241, 0.15) 0%, transparent 30%), ' +
        'radial-gradient(circle at 90% 20%, rgba(168, 85, 247, 0.15) 0%, transparent 30%)',
    );
  });
});

describe('the four faces of Poppins', () => {
  it('are declared with style normal and display swap, weights 400 to 700', () => {
    const faces = [...style.sheet.cssRules].filter((r) => r.constructor.name === 'CSSFontFaceRule');
    expect(faces.map((f) => f.style.getPropertyValue('font-weight'))).toEqual(['400', '500', '600', '700']);
    for (const f of faces) {
      expect(f.style.getPropertyValue('font-style')).toBe('normal');
      expect(f.style.getPropertyValue('font-display')).toBe('swap');
    }
  });
});

describe('overlay stylesheet', () => {
  it('begins with the shared rules', () => {
    expect(indexCss).toMatch(/^(\/\*[^]*?\*\/\s*)?@import '\.\/global\.css';/);
  });
});
