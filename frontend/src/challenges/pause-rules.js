// The pause dialog's rules: its cap, its duration fields and its restart time. Pure.
import { MINUTE_MS, isAlwaysOnBlock, daysBetween } from '../blocks/model.js';

// Whole days, hours and minutes of a number of minutes.
export function splitMinutes(total) {
  return { days: Math.floor(total / 1440), hours: Math.floor((total % 1440) / 60), minutes: total % 60 };
}

export function blockEndsInText(minutes) {
  const { days, hours, minutes: rest } = splitMinutes(Math.max(0, minutes));
  const parts = [];
  if (days > 0) parts.push(`${days}d`);
  if (hours > 0) parts.push(`${hours}h`);
  if (rest > 0 || parts.length === 0) parts.push(`${rest}m`);
  return `Block ends in ${parts.join(' ')}`;
}

// The longest pause of a block that ends on its own: two minutes short of its end, at least one.
// An always-on block (and every schedule) has none.
export function pauseCapFor(target, now) {
  if (isAlwaysOnBlock(target)) return null;
  return Math.max(1, Math.floor((target.endTime - now) / MINUTE_MS) - 2);
}

// The fields as read: hours held to 0..23, minutes to 0..59, the total held to the cap.
export function pauseDuration({ days, hours, minutes }, cap) {
  const clamp = (value, max) => Math.min(max, Math.max(0, value));
  const h = clamp(hours, 23);
  const m = clamp(minutes, 59);
  const total = days * 1440 + h * 60 + m;
  if (cap !== null && total > cap) return { fields: splitMinutes(cap), total: cap, capped: true };
  return { fields: { days, hours: h, minutes: m }, total, capped: false };
}

// A picked restart hour or minute: today at that time, or tomorrow when that is not more than a
// minute away; answered as whole minutes from now, held to the cap.
export function minutesUntilPicked(part, value, now, currentTotal, cap) {
  const shown = new Date(now + currentTotal * MINUTE_MS);
  const target = new Date(now);
  target.setHours(part === 'hour' ? value : shown.getHours(), part === 'minute' ? value : shown.getMinutes(), 0, 0);
  if (target.getTime() - now <= 60000) target.setDate(target.getDate() + 1);
  const total = Math.round((target.getTime() - now) / MINUTE_MS);
  return cap !== null && total > cap ? cap : total;
}

export function restartDayBadge(now, totalMinutes) {
  const days = daysBetween(now, now + totalMinutes * MINUTE_MS);
  if (days <= 0) return null;
  return `+${days} ${days === 1 ? 'day' : 'days'}`;
}
