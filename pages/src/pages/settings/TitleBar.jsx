// The settings window's title bar: caption on the left, minimise, maximise and close on the
// right. A left-button press on the bar outside its buttons moves the window; a double-click
// maximises or restores it, once.
import { useEffect, useRef, useState } from 'preact/hooks';
import { translate } from '../../i18n/index.js';
import { getCurrentWindow } from '../../shell/window.js';
import { closeWindow, minimizeWindow, queryMaximized, startDraggingWindow, toggleMaximizeWindow } from './windowActions.js';

/** The caption key of each view. */
export const VIEW_CAPTIONS = Object.freeze({ settings: 'nav_setting', help: 'nav_help', about: 'nav_about' });

const Icon = ({ children }) => (
  <svg width="13" height="13" viewBox="0 0 13 13" fill="none" stroke="currentColor" stroke-width="1.1" aria-hidden="true">
    {children}
  </svg>
);

const MinimizeIcon = () => (
  <Icon>
    <path d="M1.5 6.5h10" />
  </Icon>
);
const MaximizeIcon = () => (
  <Icon>
    <rect x="1.5" y="1.5" width="10" height="10" />
  </Icon>
);
const RestoreIcon = () => (
  <Icon>
    <rect x="1.5" y="3.5" width="8" height="8" />
    <path d="M3.5 3.5v-2h8v8h-2" />
  </Icon>
);
const CloseIcon = () => (
  <Icon>
    <path d="M1.5 1.5l10 10M11.5 1.5l-10 10" />
  </Icon>
);

/** True for a press inside an element marked as a drag region. */
export const inDragRegion = (target) => Boolean(target?.closest?.('[data-drag-region]'));

/** Starts a window move on a left-button press inside a drag region (the logo block too). */
export function dragOnPress(event) {
  if (event.button !== 0 || !inDragRegion(event.target)) return;
  startDraggingWindow();
}

export function TitleBar({ view }) {
  const [maximized, setMaximized] = useState(false);
  // Set when the second press of a double-click toggled already, so the browser's own
  // double-click event that may follow it does not toggle again.
  const toggledByPress = useRef(false);
  const live = useRef(true);

  const store = (value) => {
    if (live.current && value !== undefined) setMaximized(value);
  };
  const refresh = () => queryMaximized().then(store, () => {});
  const toggle = () => toggleMaximizeWindow().then(store);

  useEffect(() => {
    live.current = true;
    refresh();
    let stop = null;
    getCurrentWindow()
      .onResized(() => refresh())
      .then(
        (s) => (live.current ? (stop = s) : s()),
        () => {},
      );
    return () => {
      live.current = false;
      stop?.();
    };
  }, []);

  const onMouseDown = (event) => {
    if (event.button !== 0) return;
    if (event.detail >= 2) {
      // The second press of a double-click: a move started by the first press took the
      // pointer, so the browser may never see this click end.
      toggledByPress.current = true;
      toggle();
      return;
    }
    toggledByPress.current = false;
    dragOnPress(event);
  };
  const onDoubleClick = () => {
    if (toggledByPress.current) {
      toggledByPress.current = false;
      return;
    }
    toggle();
  };
  // The button group and each button keep their presses from the bar: no move starts there.
  const stop = (event) => {
    event.stopPropagation();
    toggledByPress.current = false;
  };

  return (
    <header class="titlebar" data-drag-region onMouseDown={onMouseDown} onDblClick={onDoubleClick}>
      <div class="titlebar-left" data-drag-region>
        <span class="titlebar-app" data-drag-region>
          {translate('app_name')}
        </span>
        <span class="titlebar-sep" data-drag-region>
          /
        </span>
        <span class="titlebar-caption" data-drag-region>
          {translate(VIEW_CAPTIONS[view] ?? VIEW_CAPTIONS.settings)}
        </span>
      </div>
      <div class="titlebar-stretch" data-drag-region />
      <div class="titlebar-buttons" onMouseDown={stop}>
        <button
          type="button"
          class="titlebar-button"
          title="Minimize"
          aria-label="Minimize"
          onMouseDown={stop}
          onClick={(e) => {
            e.stopPropagation();
            minimizeWindow();
          }}
        >
          <MinimizeIcon />
        </button>
        <button
          type="button"
          class="titlebar-button"
          title={maximized ? 'Restore' : 'Maximize'}
          aria-label={maximized ? 'Restore' : 'Maximize'}
          onMouseDown={stop}
          onClick={toggle}
        >
          {maximized ? <RestoreIcon /> : <MaximizeIcon />}
        </button>
        <button
          type="button"
          class="titlebar-button titlebar-close"
          title="Close"
          aria-label="Close"
          onMouseDown={stop}
          onClick={(e) => {
            e.stopPropagation();
            closeWindow();
          }}
        >
          <CloseIcon />
        </button>
      </div>
    </header>
  );
}
