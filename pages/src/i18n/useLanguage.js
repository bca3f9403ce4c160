// The page's language for a component: using it draws the component again whenever the
// language or its pending marker changes.
import { useEffect, useMemo, useState } from 'preact/hooks';
import { activeLanguage, pendingLanguage, subscribeLanguage, textIn } from './index.js';

const read = () => ({ language: activeLanguage(), pending: pendingLanguage() });

/**
 * {language, pending, t}: the active code, the marker ("lang" while a change waits) and
 * `t(key, fallback)`, the text of a key in that language.
 */
export function useLanguage() {
  const [state, setState] = useState(read);
  useEffect(() => {
    const update = () =>
      setState((prev) => {
        const next = read();
        return next.language === prev.language && next.pending === prev.pending ? prev : next;
      });
    // A change between the first drawing and this subscription is not missed.
    update();
    return subscribeLanguage(update);
  }, []);
  const { language, pending } = state;
  return useMemo(
    () => ({ language, pending, t: (key, fallback) => textIn(language, key, fallback) }),
    [language, pending],
  );
}
