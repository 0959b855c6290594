// Schedules and the week calendar; install() puts into the shell the schedule rules the clock, the
// sweep and the title-bar row ask for, the Schedule tab and its confirmation, and the calendar.
import { appData } from '../app/state.js';
import { installHooks } from '../app/hooks.js';
import { registerEscapeCloser } from '../app/escape.js';
import { onLanguageApplied } from '../i18n/apply.js';
import { card } from '../blocks/actions.js';
import * as rules from './rules.js';
import {
  loadScheduleTab,
  stashScheduleDraft,
  refreshScheduleTab,
  refreshScheduleButton,
  resetScheduleSegmentCount,
  setScheduleDraftSegments,
  showRepeatControl,
  closeRepeatMenu,
  wireScheduleTab,
  drawRows,
} from './tab.js';
import { closeSchedulePopover, closePopoverOnOutsideClick } from './rows.js';
import { wireScheduleConfirm, openScheduleStartConfirm, openSaveAddedConfirm, refreshScheduleConfirmTexts } from './confirm.js';
import { renderWeekCalendar } from '../calendar/items.js';
import { renderAlwaysOnRow } from '../calendar/chips.js';
import { layoutCalendarLanes } from '../calendar/lanes.js';
import { drawSchedulePreview } from '../calendar/schedule-preview.js';

function wireSchedules() {
  wireScheduleTab({ onStart: openScheduleStartConfirm, onSaveAdded: openSaveAddedConfirm });
  wireScheduleConfirm();
  document.addEventListener('click', closePopoverOnOutsideClick);
  onLanguageApplied(() => {
    // The rows' day toggles, labels and remove buttons carry texts of the language too.
    drawRows();
    showRepeatControl();
    if (card.selectedBlocklistId && card.scheduleTabOpen) refreshScheduleButton();
    refreshScheduleConfirmTexts();
  });
}

const scheduleHooks = {
  wireSchedules,
  isScheduleExpired: (s, now) => rules.isScheduleExpired(s, now),
  scheduleExpiry: (s, now) => rules.scheduleExpiry(s, now),
  scheduleStateSignature: (now = Date.now()) => rules.scheduleStateSignature(appData.schedules, now),
  resetScheduleSegmentCount,
  isScheduleActive: (s, t) => rules.isScheduleActive(s, t),
  isScheduleAlive: (s, t) => rules.isScheduleAlive(s, t),
  scheduleWindowEnd: (s, t) => rules.scheduleWindowEnd(s, t),
  nextScheduleStart: (s, t) => rules.nextScheduleStart(s, t),
  oneOffOccurrences: (s) => rules.oneOffOccurrences(s),
  loadScheduleTab: () => loadScheduleTab(),
  stashScheduleDraft,
  refreshScheduleTab: () => refreshScheduleTab(() => drawSchedulePreview()),
  refreshScheduleButton: () => refreshScheduleButton(),
  setScheduleDraftSegments,
  drawSchedulePreview: () => drawSchedulePreview(),
  renderAlwaysOnRow: () => renderAlwaysOnRow(),
  layoutCalendarLanes,
  renderCalendar: () => renderWeekCalendar(),
};

export function install() {
  registerEscapeCloser(closeSchedulePopover, { first: true });
  registerEscapeCloser(closeRepeatMenu);
  installHooks(scheduleHooks);
}
