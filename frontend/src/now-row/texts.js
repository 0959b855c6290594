// The fixed texts of the blocking-now row: time left on a chip and when the next schedule starts.
import { translate, currentLanguage } from '../i18n/index.js';
import { daysBetween } from '../blocks/model.js';

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

export function leftText(minutes, language = currentLanguage()) {
  const whole = Math.max(0, Math.floor(minutes));
  const h = Math.floor(whole / 60);
  const m = whole % 60;
  const [hours, rest] = language === 'da' ? ['t', 'endnu'] : ['h', 'left'];
  if (h > 0 && m > 0) return `${h}${hours} ${m}m ${rest}`;
  if (h > 0) return `${h}${hours} ${rest}`;
  return `${m}m ${rest}`;
}

const shortTime = (t) => new Intl.DateTimeFormat(undefined, { hour: '2-digit', minute: '2-digit' }).format(new Date(t));

export function startsWhenText(start, t = Date.now()) {
  const days = daysBetween(t, start);
  const time = shortTime(start);
  if (days === 0) return `${translate('scheduleStartsToday')} ${time}`;
  if (days === 1) return `${translate('scheduleStartsTomorrow')} ${time}`;
  const d = new Date(start);
  return `${d.getDate()} ${MONTHS[d.getMonth()]} ${d.getFullYear()} · ${time}`;
}
