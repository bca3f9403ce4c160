// The Schedule tab of the settings view (its content arrives separately).
export function ScheduleTab() {
  return <div class="schedule-tab" />;
}
