// The settings window's page: sidebar, title bar and the content of the chosen view, under
// a splash for its first moments. When it opens it reads the theme, checks for an update
// and hands any update found to the update window.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { APP_VERSION, checkForUpdate, enterForcedUpdate, getAppVersion } from '../../services/updateService.js';
import { AboutView } from './AboutView.jsx';
import { HelpView } from './HelpView.jsx';
import { applyTheme, storedTheme } from '../../services/theme.js';
import { installPageGuards } from './pageGuards.js';
import { scrollToTop } from './scrollToTop.js';
import { SettingsView } from './SettingsView.jsx';
import { Sidebar } from './Sidebar.jsx';
import { Splash } from './Splash.jsx';
import { TitleBar } from './TitleBar.jsx';

export function SettingsApp() {
  const [view, setView] = useState('settings');
  const [pendingUpdate, setPendingUpdate] = useState(null);
  const [splashShown, setSplashShown] = useState(true);
  const [version, setVersion] = useState(APP_VERSION);
  const content = useRef(null);

  // Before the first paint, so a light page never shows dark for a frame.
  useLayoutEffect(() => applyTheme(storedTheme()), []);

  useEffect(() => {
    let live = true;
    checkForUpdate().then((record) => {
      if (live && record) setPendingUpdate(record);
    });
    getAppVersion().then((v) => live && typeof v === 'string' && v !== '' && setVersion(v));
    const removeGuards = installPageGuards();
    return () => {
      live = false;
      removeGuards();
    };
  }, []);

  // The content area is one scroller for every view: a view chosen shows from its top, not
  // at the offset the previous one was left at.
  useLayoutEffect(() => scrollToTop(content.current), [view]);

  // Every new record goes to the update window; a forced one closes everything else first.
  useEffect(() => {
    if (pendingUpdate) enterForcedUpdate(pendingUpdate);
  }, [pendingUpdate]);

  return (
    <div class="setting-page">
      <Sidebar view={view} version={version} onSelect={setView} />
      <div class="app-main">
        <TitleBar view={view} />
        <main class="app-content" ref={content}>
          {view === 'settings' ? <SettingsView onTriggerUpdate={setPendingUpdate} /> : null}
          {view === 'help' ? <HelpView /> : null}
          {view === 'about' ? <AboutView version={version} /> : null}
        </main>
      </div>
      {splashShown ? <Splash onDone={() => setSplashShown(false)} /> : null}
    </div>
  );
}
