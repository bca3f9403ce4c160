// Listens to shell events while a component is mounted.
import { useEffect, useRef } from 'preact/hooks';
import { listen } from './ipc.js';

/**
 * Subscribes to each event of `handlers` (an object from event name to handler, or a list
 * of [name, handler] pairs) when the component mounts, one after the other in the given
 * order, and stops every subscription when it unmounts; one whose registration completes
 * after that is stopped at once. Each delivery calls the handler of the latest render with
 * the event's payload. A refused registration is written to the console and the others go
 * on.
 * @param {Record<string, (payload: unknown) => void> | Array<[string, (payload: unknown) => void]>} handlers
 */
export function useShellEvents(handlers) {
  const latest = useRef(null);
  latest.current = new Map(Array.isArray(handlers) ? handlers : Object.entries(handlers));
  // The set of events is fixed at mount.
  const names = useRef([...latest.current.keys()]);

  useEffect(() => {
    let live = true;
    const stops = [];
    (async () => {
      for (const event of names.current) {
        if (!live) return;
        try {
          const stop = await listen(event, (e) => latest.current.get(event)?.(e.payload));
          if (live) stops.push(stop);
          else stop();
        } catch (error) {
          console.error(`Cannot listen to ${event}:`, error);
        }
      }
    })();
    return () => {
      live = false;
      for (const stop of stops) stop();
    };
  }, []);
}
