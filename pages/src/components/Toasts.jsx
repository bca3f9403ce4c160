// Short messages at the top of the screen (the look is in styles/index.css): each shows for
// 3.5 s, fades for a quarter second and goes; toasts shown together stack, newest last.
import { useCallback, useLayoutEffect, useRef, useState } from 'preact/hooks';

export const TOAST_SHOWN_MS = 3_500;
export const TOAST_FADE_MS = 250;

/** The toasts on screen and the functions that add one and let one go. */
export function useToasts() {
  const [toasts, setToasts] = useState([]);
  const nextId = useRef(0);
  const show = useCallback((message) => {
    const id = nextId.current++;
    setToasts((list) => [...list, { id, message }]);
  }, []);
  const gone = useCallback((id) => setToasts((list) => list.filter((t) => t.id !== id)), []);
  return { toasts, show, gone };
}

function Toast({ message, onGone }) {
  const [shown, setShown] = useState(false);
  const gone = useRef(onGone);
  gone.current = onGone;

  // Timed from the moment the toast is in the document, so its fade-in always runs: it
  // enters hidden and the next animation frame shows it.
  useLayoutEffect(() => {
    const frame = requestAnimationFrame(() => setShown(true));
    let fade = null;
    const hide = setTimeout(() => {
      setShown(false);
      fade = setTimeout(() => gone.current(), TOAST_FADE_MS);
    }, TOAST_SHOWN_MS);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(hide);
      clearTimeout(fade);
    };
  }, []);

  return <div class={shown ? 'vl-notification-toast show' : 'vl-notification-toast'}>{message}</div>;
}

/** The column of toasts; nothing at all while none is shown. */
export function Toasts({ toasts, gone }) {
  if (toasts.length === 0) return null;
  return (
    <div id="vl-notification-container">
      {toasts.map((t) => (
        <Toast key={t.id} message={t.message} onGone={() => gone(t.id)} />
      ))}
    </div>
  );
}
