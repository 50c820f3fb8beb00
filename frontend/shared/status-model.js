// StatusModel: what the status panel shows, from the status settings and the
// page state. Shared by the Status page and the Home tile; no access to the
// document, so it runs under Node too (through module.exports).
(function (root) {
  'use strict';

  const { round } = root.Composition || (typeof require === 'function' ? require('./composition.js') : null);
  const { clamp, isPlainObject } = root.Values || (typeof require === 'function' ? require('./values.js') : null);
  const DEFAULTS = (root.SettingsDefaults
    || (typeof require === 'function' ? require('./settings-defaults.js') : null)).status;
  const { SettingWords: WORDS, SettingBounds: BOUNDS, TextLimits: LIMITS } = root.TextLimits ? root
    : (typeof require === 'function' ? require('./setting-words.js') : null);

  const DEFAULT_PING_HOST = DEFAULTS.pingHost;
  const STATUS_CORNERS = WORDS['status.corner'];
  // Cut where the overlay's panel cuts it.
  const PROFILE_NAME_LIMIT = LIMITS['status.profileName'];

  // The store's bounds of a status setting, [low, high].
  const bounds = (key) => [BOUNDS[`status.${key}`].min, BOUNDS[`status.${key}`].max];

  // Text that spells a number counts as one; null, booleans and objects do not.
  function clampNumber(value, lo, hi, fallback) {
    const n = typeof value === 'number' ? value
      : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
    if (!Number.isFinite(n)) return fallback;
    return clamp(round(n), lo, hi);
  }

  // The status section as the pages work on it: complete and valid.
  function statusSettings(section) {
    const s = isPlainObject(section) ? section : {};
    const host = typeof s.pingHost === 'string' ? s.pingHost.trim() : '';
    const interval = clampNumber(s.pingIntervalMs, ...bounds('pingIntervalMs'), DEFAULTS.pingIntervalMs);
    const flag = (key) => (typeof s[key] === 'boolean' ? s[key] : DEFAULTS[key]);
    return {
      enabled: flag('enabled'),
      compact: flag('compact'),
      textSize: clampNumber(s.textSize, ...bounds('textSize'), DEFAULTS.textSize),
      opacity: clampNumber(s.opacity, ...bounds('opacity'), DEFAULTS.opacity),
      corner: STATUS_CORNERS.includes(s.corner) ? s.corner : DEFAULTS.corner,
      showAppearance: flag('showAppearance'),
      showMagnifier: flag('showMagnifier'),
      showRadar: flag('showRadar'),
      showCursor: flag('showCursor'),
      showProfile: flag('showProfile'),
      showFps: flag('showFps'),
      showConnection: flag('showConnection'),
      showPing: flag('showPing'),
      showLoss: flag('showLoss'),
      pingHost: host === '' ? DEFAULT_PING_HOST : host,
      // Any interval the store keeps, listed or not: the page never swaps one for another.
      pingIntervalMs: interval,
    };
  }

  const isFiniteNumber = (v) => typeof v === 'number' && Number.isFinite(v);
  const objectOr = (v, fallback) => (isPlainObject(v) ? v : fallback);
  const MISSING = { value: '—', tone: 'muted' };

  function statusProfileName(status, profile) {
    if (!status.showProfile || !profile || typeof profile.name !== 'string' || profile.name === '') return '';
    const points = Array.from(profile.name);
    return points.length > PROFILE_NAME_LIMIT ? points.slice(0, PROFILE_NAME_LIMIT).join('') + '...' : profile.name;
  }

  // What the panel shows, from a read status section, the active profile and
  // the page state's switches and metrics.
  function statusModel(status, profile, page) {
    const p = objectOr(page, {});
    const settings = objectOr(p.settings, {});
    const audio = objectOr(p.audio, objectOr(settings.audio, {}));
    const switchRows = [
      ['Appearance', 'showAppearance', settings.overlayVisible === true],
      ['Magnifier', 'showMagnifier', p.magnifierActive === true],
      ['Radar', 'showRadar', audio.overlayEnabled === true],
      ['Cursor', 'showCursor', objectOr(settings.cursor, {}).enabled === true],
    ].filter(([, flag]) => status[flag]).map(([label, , on]) => ({ label, on }));

    const metrics = objectOr(p.statusMetrics, {});
    const network = objectOr(metrics.network, null);
    const ping = network && network.pingMs;
    const loss = network && network.lossPct;
    const metricRows = [
      ['FPS', 'showFps', () => (isFiniteNumber(metrics.fps) ? { value: String(round(metrics.fps)), tone: 'on' } : MISSING)],
      ['Connection', 'showConnection', () => {
        if (!network) return MISSING;
        return network.online === true ? { value: 'Online', tone: 'on' } : { value: 'Offline', tone: 'bad' };
      }],
      ['Ping', 'showPing', () => (isFiniteNumber(ping)
        ? { value: `${round(ping)} ms`, tone: ping < 60 ? 'on' : ping < 120 ? 'warn' : 'bad' } : MISSING)],
      ['Loss', 'showLoss', () => (isFiniteNumber(loss)
        ? { value: `${round(loss)}%`, tone: loss <= 0 ? 'on' : loss <= 3 ? 'warn' : 'bad' } : MISSING)],
    ].filter(([, flag]) => status[flag]).map(([label, , read]) => ({ label, ...read() }));

    return { profileName: statusProfileName(status, profile), switches: switchRows, metrics: metricRows };
  }

  // One-line values padded so that the figures keep their width.
  function statusCompactValue(label, value) {
    const text = String(value);
    if (label === 'FPS') return text.padStart(3);
    if (label === 'Ping') {
      const m = /^(\d+) ms$/.exec(text);
      return m ? `${m[1].padStart(3)} ms` : text.padStart(6);
    }
    if (label === 'Loss') {
      const m = /^(\d+)%$/.exec(text);
      return m ? `${m[1].padStart(3)}%` : text.padStart(4);
    }
    return text;
  }

  const StatusModel = Object.freeze({
    DEFAULT_PING_HOST, STATUS_CORNERS, bounds, clampNumber, statusSettings, statusModel, statusCompactValue,
  });

  if (typeof module === 'object' && module && module.exports) {
    module.exports = StatusModel;
  } else {
    root.StatusModel = StatusModel;
  }
})(typeof globalThis !== 'undefined' ? globalThis : this);
