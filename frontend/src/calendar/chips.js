// Beside the calendar's heading: the always-on row (always-on blocks never appear in the day
// tracks) and the chips that hide a list from the day tracks.
import { appData, saveData } from '../app/state.js';
import { byId, hide, keptNodes, show, textPart } from '../app/dom.js';
import { translate } from '../i18n/index.js';
import { actions, card } from '../blocks/actions.js';
import { iconSvg } from '../blocks/icons.js';
import { findBlocklist, isAlwaysOnBlock, runningBlockOf } from '../blocks/model.js';

const hasEmoji = (list) => typeof list.emoji === 'string' && list.emoji !== '';

function chipContent(chip, list) {
  if (hasEmoji(list)) {
    const emoji = document.createElement('span');
    emoji.className = 'always-on-chip-emoji';
    emoji.textContent = list.emoji;
    chip.append(emoji);
  }
  const name = document.createElement('span');
  name.className = 'always-on-chip-name';
  name.textContent = list.name ?? '';
  chip.append(name);
}

export function renderAlwaysOnRow(now = Date.now()) {
  const row = byId('always-on-row');
  if (!row) return;
  const chips = [];
  for (const block of appData.activeBlocks) {
    if (!isAlwaysOnBlock(block)) continue;
    const list = findBlocklist(appData, block.blocklistId);
    if (!list) continue;
    const chip = document.createElement('button');
    chip.type = 'button';
    chip.className = 'always-on-chip';
    chip.dataset.blockId = block.id;
    chip.title = list.name ?? '';
    chipContent(chip, list);
    chip.addEventListener('click', () => actions.openStopBlockChallenge(block.id));
    chips.push(chip);
  }
  const selected = findBlocklist(appData, card.selectedBlocklistId);
  if (!card.scheduleTabOpen && card.alwaysOnSelected && selected && !runningBlockOf(appData, selected.id, now)) {
    const preview = document.createElement('span');
    preview.className = 'always-on-chip preview';
    chipContent(preview, selected);
    chips.push(preview);
  }
  if (chips.length === 0) {
    row.replaceChildren();
    hide(row);
    return;
  }
  const lead = textPart('always-on-row-lead', `${translate('alwaysOnRowLead')} (${translate('alwaysOnRowTimelineHint')}):`);
  row.replaceChildren(lead, ...chips);
  show(row);
}

// The lists that have something the day tracks could show, in "blocklists" order.
function listsOnCalendar(now) {
  const named = new Set(appData.schedules.map((s) => s.blocklistId));
  for (const block of appData.activeBlocks) if (!isAlwaysOnBlock(block) && block.endTime > now) named.add(block.blocklistId);
  return appData.blocklists.filter((list) => named.has(list.id));
}

// Chips are kept per the list record their handler flips, and only all together.
const kept = keptNodes();

export function renderVisibilityChips(now, redrawItems) {
  const area = byId('schedule-visibility-chips');
  if (!area) return;
  const lists = listsOnCalendar(now);
  if (lists.length === 0) {
    area.replaceChildren();
    hide(area);
    return;
  }
  const shownChips = [...area.children];
  const next = lists.map((list) => {
    const shown = list.alwaysShowInSchedule !== false;
    const chip = document.createElement('button');
    chip.type = 'button';
    chip.className = 'schedule-visibility-chip';
    chip.dataset.blocklistId = list.id;
    chip.setAttribute('aria-pressed', String(shown));
    chip.title = translate(shown ? 'hideFromSchedule' : 'showInSchedule');
    const text = document.createElement('span');
    text.className = 'schedule-visibility-chip-name';
    text.textContent = `${hasEmoji(list) ? `${list.emoji} ` : ''}${list.name ?? ''}`;
    chip.append(iconSvg(shown ? 'eye' : 'eyeOff'), text);
    chip.addEventListener('click', () => flip(list, redrawItems).catch((error) => console.warn('[calendar] save failed:', error)));
    return kept.track(chip, list);
  });
  // Every full redraw (once a minute) comes here; chips that come out the same, for the same list
  // record, stay as they are.
  const same = next.length === shownChips.length && next.every((chip, i) => kept.same(shownChips[i], chip));
  if (!same) area.replaceChildren(...next);
  show(area);
}

async function flip(list, redrawItems) {
  list.alwaysShowInSchedule = list.alwaysShowInSchedule === false;
  await saveData();
  redrawItems();
  actions.refreshStartPanel();
}
