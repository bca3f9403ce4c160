// The settings window's title bar: caption on the left, minimise, maximise and close on the
// right. Dragging the bar outside its buttons with the left button moves the window; a
// double-click anywhere on it maximises or restores it.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { useLanguage } from '../../i18n/useLanguage.js';
import { useShellEvents } from '../../shell/useShellEvents.js';
import { RESIZED_EVENT } from '../../shell/window.js';
import {
  closeWindow,
  minimizeWindow,
  queryMaximized,
  startDraggingWindow,
  toggleMaximizeWindow,
} from './windowActions.js';

/** The caption key of each view. */
export const VIEW_CAPTIONS = Object.freeze({ settings: 'nav_setting', help: 'nav_help', about: 'nav_about' });

const Icon = ({ children }) => (
  <svg
    width="13"
    height="13"
    viewBox="0 0 13 13"
    fill="none"
    stroke="currentColor"
    stroke-width="1.1"
    aria-hidden="true"
  >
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

/** How far (px) the pointer must move with the button held before the window moves. */
export const DRAG_THRESHOLD = 3;

/**
 * A left-button press inside a drag region (the title bar, the sidebar's logo block) moves
 * the window once the pointer has moved a few pixels with the button held. Starting the
 * move at the press itself would hand the pointer to the window manager before the click
 * ends, so a double-click would never reach the page; and the engine sends motion events
 * of its own without any movement (after a repaint under the pointer), which must not
 * start a move either.
 */
export function dragOnPress(event) {
  if (event.button !== 0 || !inDragRegion(event.target)) return;
  const doc = event.currentTarget?.ownerDocument ?? document;
  const { clientX: x0, clientY: y0 } = event;
  const stop = () => {
    doc.removeEventListener('mousemove', moved, true);
    doc.removeEventListener('mouseup', stop, true);
  };
  const moved = (move) => {
    if ((move.buttons & 1) !== 1) return stop();
    if (Math.max(Math.abs(move.clientX - x0), Math.abs(move.clientY - y0)) < DRAG_THRESHOLD) return undefined;
    stop();
    startDraggingWindow();
    return undefined;
  };
  doc.addEventListener('mousemove', moved, true);
  doc.addEventListener('mouseup', stop, true);
}

/** How long (ms) the pointer rests on a title-bar button before its tooltip shows. */
export const TOOLTIP_DELAY = 600;

/**
 * The title-bar buttons' tooltips, drawn by the page. A native tooltip (the title
 * attribute) follows the engine's idea of the pointer, and the engine is told nothing when
 * the window itself moves away under a still pointer (maximise, restore): the tooltip then
 * stays floating where the button was. This one shows after the pointer has rested on a
 * button, and goes on a press, on any resize of the window, when the window loses focus and
 * when the pointer leaves the document; it comes back only when the pointer enters a button
 * again.
 */
function useTooltip() {
  const [tip, setTip] = useState(null);
  const timer = useRef(null);
  const hide = () => {
    clearTimeout(timer.current);
    timer.current = null;
    setTip(null);
  };
  useEffect(() => {
    const doc = document.documentElement;
    window.addEventListener('resize', hide);
    window.addEventListener('blur', hide);
    doc.addEventListener('mouseleave', hide);
    return () => {
      window.removeEventListener('resize', hide);
      window.removeEventListener('blur', hide);
      doc.removeEventListener('mouseleave', hide);
      clearTimeout(timer.current);
    };
  }, []);
  const props = (id) => ({
    onMouseEnter: () => {
      clearTimeout(timer.current);
      timer.current = setTimeout(() => {
        timer.current = null;
        setTip(id);
      }, TOOLTIP_DELAY);
    },
    onMouseLeave: hide,
  });
  return { tip, hide, props };
}

export function TitleBar({ view }) {
  const { t } = useLanguage();
  const [maximized, setMaximized] = useState(false);
  const live = useRef(true);
  // Set when the second press of a double-click has toggled the window, so the browser's
  // double-click event after it does not toggle it again.
  const toggledByPress = useRef(false);

  const store = useCallback((value) => {
    if (live.current && value !== undefined) setMaximized(value);
  }, []);
  const refresh = useCallback(() => queryMaximized().then(store, () => {}), [store]);
  const toggle = () => toggleMaximizeWindow().then(store);
  const tooltip = useTooltip();

  useEffect(() => {
    live.current = true;
    refresh();
    return () => {
      live.current = false;
    };
  }, [refresh]);
  useShellEvents({
    [RESIZED_EVENT]: () => {
      tooltip.hide();
      refresh();
    },
  });

  // The engine does not always follow a double press on the bar's texts with a double-click
  // event, so the second press itself toggles; a double-click event on the bar (its buttons
  // among it) toggles unless that press did already.
  const onMouseDown = (event) => {
    if (event.button === 0 && event.detail === 2) {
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
    tooltip.hide();
  };
  const tip = (id, text) =>
    tooltip.tip === id ? (
      <span class="titlebar-tooltip" role="tooltip">
        {text}
      </span>
    ) : null;
  const maximizeText = maximized ? 'Restore' : 'Maximize';

  return (
    <header class="titlebar" data-drag-region onMouseDown={onMouseDown} onDblClick={onDoubleClick}>
      <div class="titlebar-left" data-drag-region>
        <span class="titlebar-app" data-drag-region>
          {t('app_name')}
        </span>
        <span class="titlebar-sep" data-drag-region>
          /
        </span>
        <span class="titlebar-caption" data-drag-region>
          {t(VIEW_CAPTIONS[view] ?? VIEW_CAPTIONS.settings)}
        </span>
      </div>
      <div class="titlebar-stretch" data-drag-region />
      <div class="titlebar-buttons" onMouseDown={stop}>
        <button
          type="button"
          class="titlebar-button"
          aria-label="Minimize"
          {...tooltip.props('minimize')}
          onMouseDown={stop}
          onClick={(e) => {
            e.stopPropagation();
            minimizeWindow();
          }}
        >
          <MinimizeIcon />
          {tip('minimize', 'Minimize')}
        </button>
        <button
          type="button"
          class="titlebar-button"
          aria-label={maximizeText}
          {...tooltip.props('maximize')}
          onMouseDown={stop}
          onClick={() => {
            tooltip.hide();
            toggle();
          }}
        >
          {maximized ? <RestoreIcon /> : <MaximizeIcon />}
          {tip('maximize', maximizeText)}
        </button>
        <button
          type="button"
          class="titlebar-button titlebar-close"
          aria-label="Close"
          {...tooltip.props('close')}
          onMouseDown={stop}
          onClick={(e) => {
            e.stopPropagation();
            closeWindow();
          }}
        >
          <CloseIcon />
          {tip('close', 'Close')}
        </button>
      </div>
    </header>
  );
}
