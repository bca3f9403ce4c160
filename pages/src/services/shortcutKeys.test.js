import { describe, expect, it } from 'vitest';
import { isRegistrableShortcut, shortcutSetProblem } from './shortcutKeys.js';

describe('isRegistrableShortcut', () => {
  it.each([
    ['control+ArrowUp', true],
    ['shift+control+KeyQ', true],
    ['shift+control+alt+super+F24', true],
    ['control+Digit1', true],
    ['alt+Numpad0', true],
    ['F5', true],
    ['control+MediaTrackPrevious', true],
    // Written otherwise than the native side reports it, so never equal to a report.
    ['control+f5', false],
    ['control+Key1', false],
    ['alt+control+KeyK', false],
    ['control+control+KeyK', false],
    ['Control+KeyK', false],
    ['control+arrowup', false],
    // Not registrable at all.
    ['meta+KeyE', false],
    ['control+ContextMenu', false],
    ['control+', false],
    ['control', false],
    ['', false],
    [undefined, false],
    [42, false],
  ])('%j: %s', (text, expected) => {
    expect(isRegistrableShortcut(text)).toBe(expected);
  });
});

describe('shortcutSetProblem', () => {
  const good = { increase: 'control+ArrowUp', decrease: 'control+ArrowDown', quit: 'shift+control+KeyQ' };
  it.each([
    ['the defaults', {}, null],
    ['an old function-key text', { decrease: 'control+f5' }, { field: 'decrease', reason: 'invalid' }],
    ['the first bad field of several', { increase: 'x', quit: 'y' }, { field: 'increase', reason: 'invalid' }],
    ['decrease equal to increase', { decrease: good.increase }, { field: 'decrease', reason: 'duplicate' }],
    ['quit equal to decrease', { quit: good.decrease }, { field: 'quit', reason: 'duplicate' }],
  ])('%s', (_, fields, expected) => {
    expect(shortcutSetProblem({ ...good, ...fields })).toEqual(expected);
  });
});
