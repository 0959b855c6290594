// Record identifiers: epoch milliseconds in base 36, then the base-36 digits of a random fraction.
export function generateId(now = Date.now(), random = Math.random()) {
  const fraction = random.toString(36);
  const digits = fraction.startsWith('0.') ? fraction.slice(2) : fraction.replace(/^0/, '');
  return now.toString(36) + digits;
}

export function generateUuid() {
  if (globalThis.crypto?.randomUUID) return globalThis.crypto.randomUUID();
  const bytes = new Uint8Array(16);
  globalThis.crypto.getRandomValues(bytes);
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}
