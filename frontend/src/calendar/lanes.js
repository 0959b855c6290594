// Lanes for items that overlap in one day track: each item (or group of items: a schedule, a
// block, a preview) gets the lowest lane its overlapping neighbours leave free.

const overlaps = (a, b) => a.left < b.right && b.left < a.right;

// items: [{left, right, group}] in per cent; answers [{lane, count}] in the same order.
export function assignLanes(items) {
  const order = items.map((item, index) => ({ ...item, index })).sort((a, b) => a.left - b.left || a.right - b.right);
  const groupLane = new Map();
  const lane = new Array(items.length).fill(0);
  for (const item of order) {
    const hasGroup = item.group !== null && item.group !== undefined;
    if (hasGroup && groupLane.has(item.group)) {
      lane[item.index] = groupLane.get(item.group);
      continue;
    }
    const taken = new Set();
    for (const other of order) {
      if (other === item || !overlaps(item, other)) continue;
      if (hasGroup && other.group === item.group) continue;
      const given = groupLane.get(other.group) ?? lane[other.index];
      if (given) taken.add(given);
    }
    let free = 1;
    while (taken.has(free)) free += 1;
    lane[item.index] = free;
    if (hasGroup) groupLane.set(item.group, free);
  }
  return items.map((item, index) => {
    let count = lane[index];
    items.forEach((other, j) => {
      if (j !== index && overlaps(item, other)) count = Math.max(count, lane[j]);
    });
    return { lane: lane[index], count };
  });
}

// A track grows with its lanes, so each lane keeps a readable height however many overlap.
const LANE_PX = 20;

const groupOf = (el) => el.dataset.scheduleId ?? el.dataset.blockId ?? el.dataset.previewGroup ?? null;
const share = (value) => Number.parseFloat(value) || 0;

export function layoutCalendarLanes() {
  for (const track of document.querySelectorAll('#week-calendar .calendar-track')) {
    const pieces = [...track.querySelectorAll(':scope > .calendar-block')];
    for (const piece of pieces) {
      piece.style.top = '';
      piece.style.bottom = '';
      piece.style.height = '';
    }
    track.style.minHeight = '';
    if (pieces.length <= 1) continue;
    const items = pieces.map((piece) => {
      const left = share(piece.style.left);
      return { left, right: left + share(piece.style.width), group: groupOf(piece) };
    });
    let lanes = 1;
    assignLanes(items).forEach(({ lane, count }, i) => {
      lanes = Math.max(lanes, count);
      if (count <= 1) return;
      const piece = pieces[i];
      piece.style.height = `calc(${100 / count}% - 4px)`;
      piece.style.top = `calc(${((lane - 1) * 100) / count}% + 2px)`;
      piece.style.bottom = 'auto';
    });
    if (lanes > 1) track.style.minHeight = `${lanes * LANE_PX}px`;
  }
}
