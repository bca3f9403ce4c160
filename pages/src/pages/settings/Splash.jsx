// The splash over the whole window while the page comes up: opaque at first, fading out
// from 500 ms before its end, then gone. Its endless pulse lives only while it is mounted.
import { useEffect, useState } from 'preact/hooks';
import { useLanguage } from '../../i18n/useLanguage.js';
import { LOGO_URL } from '../../services/updateService.js';

export const SPLASH_DURATION_MS = 2200;
const FADE_MS = 500;

/** When the fade starts: half a second before the end, and never before one second. */
export const splashFadeStart = (duration) => Math.max(duration - FADE_MS, 1000);

export function Splash({ duration = SPLASH_DURATION_MS, onDone }) {
  const { t } = useLanguage();
  const [fading, setFading] = useState(false);
  useEffect(() => {
    const fade = setTimeout(() => setFading(true), splashFadeStart(duration));
    const done = setTimeout(() => onDone?.(), duration);
    return () => {
      clearTimeout(fade);
      clearTimeout(done);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- timed once, from its mount: a later onDone must not restart it
  }, []);
  const name = t('app_name');
  return (
    <div class={`splash${fading ? ' fading' : ''}`} aria-hidden={fading}>
      <div class="splash-content">
        <div class="splash-logo">
          <img src={LOGO_URL} alt={`${name} Logo`} width="96" height="96" draggable={false} />
        </div>
        <div class="splash-name gradient-text">{name}</div>
      </div>
    </div>
  );
}
