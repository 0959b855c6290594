// Page memory of the "Start a Block" card; the schedule and calendar screens read it too.
export const card = {
  selectedBlocklistId: null,
  deselectedOnPurpose: false,
  scheduleTabOpen: false,
  alwaysOnSelected: false,
  durationMinutes: 60,
  endHour: 0,
  endMinute: 0,
  endTimeSetByHand: false,
  // {blocklistId, kind: "block" | "schedule", blockId} while the start confirmation resumes.
  resumeTarget: null,
  // While a start waits for the core, the start button shows "Starting...".
  starting: false,
};

export const MAX_DURATION_MINUTES = 99999;
export const DEFAULT_DURATION_MINUTES = 60;
