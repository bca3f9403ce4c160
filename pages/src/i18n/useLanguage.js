// Lets a component draw again whenever the page's language or its pending marker changes.
import { useEffect, useState } from 'preact/hooks';
import { activeLanguage, pendingLanguage, subscribeLanguage } from './index.js';

/** {language, pending}: the active code and the marker ("lang" while a change waits). */
export function useLanguage() {
  const read = () => ({ language: activeLanguage(), pending: pendingLanguage() });
  const [state, setState] = useState(read);
  useEffect(() => {
    const update = () => setState(read());
    update();
    return subscribeLanguage(update);
  }, []);
  return state;
}
