// One clock tick's schedule work in the page, over 1,500 schedules: the state signature, the
// expiry sweep and the title-bar row's next start. Prints figures only.
process.env.TZ = process.env.TZ || 'Europe/Copenhagen';
const rules = await import('../frontend/src/schedules/rules.js');

const COUNT = 1500;
const TICKS = Number(process.env.ZORV_TICKS ?? 400);
const now = new Date(2026, 2, 25, 10, 30).getTime();
const kinds = ['forever', 'date', 'no'];

const schedules = Array.from({ length: COUNT }, (_, i) => {
  const segments = Array.from({ length: 1 + (i % 4) }, (_, k) => ({
    startHour: (i + k * 5) % 24,
    startMinute: (i * 7) % 60,
    endHour: (i + k * 5 + 2 + (i % 3) * 10) % 24,
    endMinute: (i * 11) % 60,
    days: [0, 1, 2, 3, 4, 5, 6].filter((d) => (i + d + k) % 3 !== 0),
  }));
  const kind = kinds[i % 3];
  return {
    id: `schedule-${i}`,
    blocklistId: `list-${i}`,
    segments,
    repeatType: kind,
    repeatDate: kind === 'date' ? new Date(now + ((i % 20) - 5) * 86400000).toISOString() : null,
    createdAt: now - (i % 10) * 3600000,
    ...(i % 7 === 0 ? { isPaused: true, pauseEndTime: now + 3600000 } : {}),
  };
});

function tick(t) {
  const signature = rules.scheduleStateSignature(schedules, t);
  const expired = schedules.filter((s) => rules.isScheduleExpired(s, t)).length;
  let next = null;
  for (const s of schedules) {
    if (!rules.isScheduleAlive(s, t)) continue;
    const start = rules.nextScheduleStart(s, t);
    if (typeof start === 'number' && (next === null || start < next)) next = start;
  }
  return signature.length + expired + (next ?? 0);
}

for (let i = 0; i < 50; i += 1) tick(now + i * 1000);
const times = [];
for (let i = 0; i < TICKS; i += 1) {
  const start = process.hrtime.bigint();
  tick(now + i * 1000);
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
times.sort((a, b) => a - b);
const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
console.log(
  `schedule tick over ${COUNT} schedules (${TICKS} ticks, node ${process.version}): ` +
    `median ${at(0.5).toFixed(2)} ms, p95 ${at(0.95).toFixed(2)} ms, max ${times[times.length - 1].toFixed(2)} ms; target well under 16 ms`,
);
