// The schedule confirmation in its start and edit layouts, starting a schedule and saving added
// segments into a running one.
import { appData, saveData } from '../app/state.js';
import { hooks } from '../app/hooks.js';
import { render } from '../app/render.js';
import { generateUuid } from '../app/ids.js';
import { byId, hide, show, setShown, textPart } from '../app/dom.js';
import { showAlert } from '../app/alert.js';
import { translate, translateFormat } from '../i18n/index.js';
import { card } from '../blocks/actions.js';
import { findBlocklist, twoDigits } from '../blocks/model.js';
import { fillListRows, charUnit } from '../blocks/confirm-rows.js';
import { updateBlockedApps, updateHostsFile, syncSchedulesToHelper } from '../now-row/pushes.js';
import { tellWebsitesLeftOutBeside } from '../blocklists/browser-limit.js';
import { tab, scheduleOf, segmentCountOf, copies, clearScheduleDrafts, takeDraftSnapshot, restoreDraftSnapshot } from './state.js';
import { copySegment, scheduleChallengeFigures } from './rules.js';
import { dayAbbreviations } from './rows.js';
import { drawRows, refreshScheduleButton } from './tab.js';

const modal = () => byId('confirm-schedule-modal');
const EDIT_LAYOUT = 'schedule-confirm-edit-layout';

export function scheduleChallengeDescription(difficulty, layout) {
  const { sentence, count, minutes } = scheduleChallengeFigures(difficulty, layout);
  if (sentence === 'custom') return translateFormat('confirmOverrideCustomPhraseFmt', { count, minutes });
  const key = sentence === 'gibberish' ? 'confirmOverrideGibberishLettersFmt' : 'confirmOverrideRandomWordsFmt';
  return translateFormat(key, { count, minutes, charUnit: charUnit(count) });
}

function segmentRow(seg, extraClass) {
  const row = document.createElement('div');
  row.className = `confirm-schedule-segment${extraClass ? ` ${extraClass}` : ''}`;
  const times = textPart(
    'confirm-segment-times',
    `${twoDigits(seg.startHour)}:${twoDigits(seg.startMinute)} → ${twoDigits(seg.endHour)}:${twoDigits(seg.endMinute)}`,
  );
  const names = dayAbbreviations();
  const listed = Array.isArray(seg.days) ? seg.days : [];
  const days = textPart('confirm-segment-days', listed.length > 0 ? listed.map((d) => names[d] ?? String(d)).join(', ') : translate('noDaysSelected'));
  row.append(times, days);
  return row;
}

function repeatText() {
  if (tab.draftRepeatType === 'forever') return translate('repeatForever');
  if (tab.draftRepeatType === 'date') {
    const until = tab.draftRepeatUntil;
    const date = until === null ? '' : new Date(until).toLocaleDateString(translate('locale'));
    return `${translate('repeatUntilDate')} ${date}`.trim();
  }
  return translate('repeatNo');
}

// The texts that depend on the layout; the language pass calls this again for an open dialog.
function writeLayoutTexts() {
  const edit = Boolean(window.editScheduleData);
  const list = findBlocklist(appData, card.selectedBlocklistId);
  byId('confirm-schedule-title').textContent = edit
    ? translateFormat('saveChangesTitleFmt', { name: list?.name ?? '' })
    : translate('startThisSchedule');
  byId('confirm-schedule-override-need').textContent = translate(edit ? 'saveChangesOverrideNeed' : 'confirmScheduleOverrideNeed');
  byId('confirm-schedule-btn').textContent = translate(edit ? 'pendingChangesSave' : 'startSchedule');
  if (!edit) byId('confirm-schedule-repeat').textContent = repeatText();
  if (list) byId('confirm-schedule-override-description').textContent = scheduleChallengeDescription(list.overrideDifficulty, edit ? 'edit' : 'start');
}

function setLayout(edit) {
  modal()?.querySelector('.modal-content')?.classList.toggle(EDIT_LAYOUT, edit);
  for (const id of ['confirm-schedule-name', 'confirm-schedule-heading', 'confirm-schedule-repeat-row']) setShown(byId(id), !edit);
  setShown(byId('confirm-schedule-adding'), edit);
  if (edit) {
    hide(byId('confirm-schedule-websites-row'));
    hide(byId('confirm-schedule-apps-row'));
  }
}

export function refreshScheduleConfirmTexts() {
  if (!modal()?.classList.contains('hidden')) writeLayoutTexts();
}

export function openScheduleStartConfirm() {
  const list = findBlocklist(appData, card.selectedBlocklistId);
  if (!list) return;
  delete window.editScheduleData;
  setLayout(false);
  byId('confirm-schedule-name').textContent = list.name ?? '';
  fillListRows('confirm-schedule', list, (sites) => sites.map(String));
  byId('confirm-schedule-segments').replaceChildren(...tab.draftSegments.map((seg) => segmentRow(seg)));
  writeLayoutTexts();
  show(modal());
}

export function openSaveAddedConfirm() {
  const id = card.selectedBlocklistId;
  const schedule = id ? scheduleOf(id) : null;
  if (!schedule || !findBlocklist(appData, id)) return;
  const newSegments = tab.draftSegments.slice(segmentCountOf(schedule));
  if (newSegments.length === 0 || newSegments.some((seg) => !Array.isArray(seg.days) || seg.days.length === 0)) return;
  window.editScheduleData = { scheduleId: schedule.id ?? schedule.blocklistId, newSegments: copies(newSegments) };
  setLayout(true);
  byId('confirm-schedule-segments').replaceChildren(...newSegments.map((seg) => segmentRow(seg, 'new-segment')));
  writeLayoutTexts();
  show(modal());
}

// Every close gives the dialog back its start layout.
export function closeScheduleConfirm() {
  hide(modal());
  delete window.editScheduleData;
  setLayout(false);
}

function afterScheduleChange() {
  drawRows();
  refreshScheduleButton();
  hooks.renderBlocklistCards();
  hooks.renderCalendar();
}

async function pushAll() {
  await updateBlockedApps();
  await updateHostsFile();
  await syncSchedulesToHelper();
}

export async function startSchedule(now = Date.now()) {
  closeScheduleConfirm();
  const id = card.selectedBlocklistId;
  if (!id || !findBlocklist(appData, id)) return;
  const until = tab.draftRepeatUntil;
  const record = {
    id: generateUuid(),
    blocklistId: id,
    segments: copies(tab.draftSegments),
    repeatType: tab.draftRepeatType,
    // The file holds the date as ISO text, as the web view's JSON writer gives a date.
    repeatDate: tab.draftRepeatType === 'date' && until !== null ? new Date(until).toISOString() : null,
    createdAt: now,
  };
  const before = takeDraftSnapshot(id);
  appData.schedules.push(record);
  clearScheduleDrafts(id);
  try {
    await saveData();
  } catch (error) {
    // The core does not have the schedule: the page must not show it either.
    appData.schedules = appData.schedules.filter((s) => s !== record);
    restoreDraftSnapshot(id, before);
    render();
    await pushAll().catch(() => {});
    await showAlert(`Could not start schedule: ${error ?? 'Unknown error'}`);
    return;
  }
  console.log('Schedule created:', record);
  await updateBlockedApps();
  tab.lockedSegmentCount = record.segments.length;
  tab.draftRepeatType = 'forever';
  tab.draftRepeatUntil = null;
  afterScheduleChange();
  for (const piece of document.querySelectorAll('.calendar-block.preview')) piece.remove();
  await updateHostsFile();
  await syncSchedulesToHelper();
  // The schedule's list counts as blocking beside what blocks now, also before its time comes.
  tellWebsitesLeftOutBeside(id);
}

export async function saveAddedSegments() {
  const edit = window.editScheduleData;
  closeScheduleConfirm();
  if (!edit) return;
  const schedule = appData.schedules.find((s) => s.id === edit.scheduleId || s.blocklistId === edit.scheduleId);
  if (!schedule) return;
  const id = card.selectedBlocklistId;
  const before = { segments: schedule.segments, drafts: takeDraftSnapshot(id) };
  schedule.segments = [...(Array.isArray(schedule.segments) ? schedule.segments : []), ...edit.newSegments.map(copySegment)];
  tab.lockedSegmentCount = schedule.segments.length;
  tab.draftSegments = copies(schedule.segments);
  clearScheduleDrafts(id);
  try {
    await saveData();
  } catch (error) {
    // The added rows stay drafts, and the schedule keeps what the core has.
    schedule.segments = before.segments;
    restoreDraftSnapshot(id, before.drafts);
    drawRows();
    refreshScheduleButton();
    await showAlert(`Could not save schedule changes: ${error ?? 'Unknown error'}`);
    return;
  }
  console.log('Schedule updated with new segments:', schedule);
  afterScheduleChange();
  await pushAll();
  // The schedule's list counts as blocking beside what blocks now, also before its time comes.
  tellWebsitesLeftOutBeside(id);
}

export function wireScheduleConfirm() {
  byId('cancel-schedule-btn')?.addEventListener('click', closeScheduleConfirm);
  byId('confirm-schedule-btn')?.addEventListener('click', () => {
    const run = window.editScheduleData ? saveAddedSegments() : startSchedule();
    run.catch((error) => console.warn('[schedule] failed:', error));
  });
}
