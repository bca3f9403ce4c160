import { LoaderCircle } from 'lucide-preact';

/** A turning ring shown while something is busy; it animates only while it is mounted. */
export function Spinner({ size = 16, class: className = '' }) {
  return <LoaderCircle class={`spin ${className}`.trim()} size={size} aria-hidden="true" />;
}
