import { act, cleanup, render } from '@testing-library/preact';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { initTranslations, selectLanguage, translate } from './index.js';
import { useLanguage } from './useLanguage.js';
import ja from './locales/ja.js';

function Heading() {
  const { language, pending } = useLanguage();
  return (
    <h1 data-language={language} data-pending={pending}>
      {translate('nav_setting')}
    </h1>
  );
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  initTranslations();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
  initTranslations();
});

it('draws the component again with the new texts when the language changes', () => {
  const { container } = render(<Heading />);
  const h1 = () => container.querySelector('h1');
  expect([h1().textContent, h1().dataset.pending]).toEqual(['Settings', '']);
  act(() => selectLanguage('ja'));
  expect([h1().textContent, h1().dataset.pending]).toEqual(['Settings', 'lang']);
  act(() => vi.advanceTimersByTime(400));
  expect([h1().textContent, h1().dataset.language, h1().dataset.pending]).toEqual([ja.nav_setting, 'ja', '']);
});

it('gives a t() that reads the texts of the language the component draws with', () => {
  function Texts() {
    const { t } = useLanguage();
    return <p>{[t('nav_help'), t('no_such_key', 'Default'), t('no_such_key')].join('|')}</p>;
  }
  const { container } = render(<Texts />);
  expect(container.textContent).toBe('Help|Default|no_such_key');
  act(() => selectLanguage('ja'));
  act(() => vi.advanceTimersByTime(400));
  expect(container.textContent).toBe(`${ja.nav_help}|Default|no_such_key`);
});
