'use strict';
// The mock of the page API that the program's host injects before any page
// script: `window.__PEXLOR_HOST__` with invoke(command, args) and
// listen(event, handler). `installMockHost` is handed to Playwright's
// addInitScript, so it runs in the page and must use nothing from outside
// its own body.
//
// In the page, `window.__pexlorMock` lets a test look and steer:
//   calls                       every invoke as { command, args } (args as sent, JSON)
//   answer(command, valueOrFn)  the answer of a command (a function gets args and the state)
//   reject(command, error)      make a command reject with that value
//   emit(event, payload)        call the listeners of an event; gives how many ran
//   state                       the snapshot that state_get answers; the
//                               library and bind commands change it and emit it
//   listenerCount(event)
//   endProgram()                the program is gone: its event stream drops and
//                               every later invoke rejects as the real host's
//                               does once neither reaches the program
//   dropStream(), restoreStream()  the event stream drops and reconnects (the
//                               program itself still answers)
//   commands                    the command table: name -> [[key, kind], ...]
function installMockHost(config) {
  'use strict';

  // The native dispatcher's command table: argument keys and kinds, in order.
  const COMMANDS = {
    state_get: [],
    settings_update: [['partial', 'any']],
    overlay_set_visible: [['visible', 'boolean']],
    overlay_toggle: [],
    magnifier_list_sources: [],
    help_open_guide: [],
    help_open_discord: [],
    update_check: [],
    update_download_and_install: [],
    profile_save: [['profile', 'record']],
    profile_delete: [['id', 'text']],
    profile_set_active: [['id', 'text']],
    profile_add_image: [],
    profile_add_file: [],
    profile_export: [['id', 'text']],
    profile_import: [],
    profile_export_code: [['id', 'text']],
    profile_import_code: [['code', 'text']],
    cursor_presets: [],
    cursor_preset_to_profile: [['preset', 'text']],
    cursor_import_image: [],
    cursor_metrics: [],
    cursor_restore: [],
    bind_save: [['bind', 'record']],
    bind_delete: [['id', 'text']],
    bind_add_image: [],
    bind_add_sound: [],
    bind_trigger: [['id', 'text']],
    bind_preview: [['id', 'text']],
    audio_status: [],
    audio_refresh_status: [],
    audio_set_overlay: [['enabled', 'boolean']],
    audio_set_view_active: [['active', 'boolean']],
    audio_latest_frame: [],
    audio_update: [['partial', 'any']],
    audio_list_devices: [],
    audio_set_enabled: [['enabled', 'boolean']],
    audio_apply_profile: [['id', 'text']],
    audio_apply_custom: [['preamp', 'integer'], ['gains', 'integerList']],
    audio_save_custom_profile: [['name', 'text'], ['preamp', 'integer'], ['gains', 'integerList']],
    audio_delete_custom_profile: [['name', 'text']],
    audio_set_effect: [['effect', 'text'], ['enabled', 'boolean'], ['value', 'optionalInteger']],
    audio_disable_and_restore: [],
    audio_open_config_folder: [],
    audio_open_configurator: [],
  };

  const isInteger = (v) => typeof v === 'number' && Number.isInteger(v) && v >= -2147483648 && v <= 2147483647;
  const isRecord = (v) => v !== null && typeof v === 'object';

  // Each kind: does a present value read, and do a missing key and null read?
  const KINDS = {
    text: { accepts: (v) => typeof v === 'string', missing: false, nullOk: false },
    boolean: { accepts: (v) => typeof v === 'boolean', missing: false, nullOk: false },
    integer: { accepts: isInteger, missing: false, nullOk: false },
    integerList: { accepts: (v) => Array.isArray(v) && v.every(isInteger), missing: false, nullOk: false },
    optionalInteger: { accepts: isInteger, missing: true, nullOk: true },
    any: { accepts: () => true, missing: false, nullOk: true },
    record: { accepts: isRecord, missing: false, nullOk: false },
  };

  function argumentError(command, args) {
    const object = isRecord(args) && !Array.isArray(args) ? args : {};
    for (const [key, kind] of COMMANDS[command]) {
      const rule = KINDS[kind];
      if (!Object.prototype.hasOwnProperty.call(object, key)) {
        if (!rule.missing) return `invalid args \`${key}\` for command \`${command}\`: missing`;
        continue;
      }
      const value = object[key];
      if (value === null ? !rule.nullOk : !rule.accepts(value)) {
        return `invalid args \`${key}\` for command \`${command}\`: expected ${kind}, got ${JSON.stringify(value)}`;
      }
    }
    return null;
  }

  const copy = (v) => (v === undefined ? null : JSON.parse(JSON.stringify(v)));

  // The store's bounds on names and hotkeys from outside, in UTF-8 bytes; a
  // text equal to the stored record's passes whatever its length.
  const TEXT_BOUNDS = { name: 4096, hotkey: 256 };
  const utf8Bytes = (text) => new TextEncoder().encode(text).length;

  // profile_save reads its `profile` and bind_save its `bind` as the store
  // reads those records: the required keys, whole numbers where the store
  // keeps whole numbers, an array by position. What the native reader
  // refuses, the mock refuses.
  const text = (v) => typeof v === 'string';
  const flag = (v) => typeof v === 'boolean';
  const whole = (max) => (v) => Number.isInteger(v) && v >= 0 && v <= max;
  const anyNumber = (v) => typeof v === 'number' && Number.isFinite(v);
  const textOrNull = (v) => v === null || typeof v === 'string';
  const RECORDS = {
    profile: [
      // key, required, accepts, default
      ['id', true, text],
      ['name', true, text],
      ['width', true, whole(4294967295)],
      ['height', true, whole(4294967295)],
      ['pixels', true, text],
      ['animation', false, (v) => v === null || (isRecord(v) && !Array.isArray(v)), null],
      ['favorite', false, flag, false],
      ['createdAt', false, whole(Number.MAX_SAFE_INTEGER), 0],
      ['updatedAt', false, whole(Number.MAX_SAFE_INTEGER), 0],
    ],
    bind: [
      ['id', true, text],
      ['name', true, text],
      ['kind', true, text],
      ['hotkey', true, text],
      ['favorite', false, flag, false],
      ['createdAt', false, whole(Number.MAX_SAFE_INTEGER), 0],
      ['updatedAt', false, whole(Number.MAX_SAFE_INTEGER), 0],
      ['text', false, text, ''],
      ['color', false, textOrNull, null],
      ['textSize', false, anyNumber, 0],
      ['asset', false, textOrNull, null],
      ['width', false, whole(4294967295), 0],
      ['height', false, whole(4294967295), 0],
      ['animated', false, flag, false],
      ['scale', false, anyNumber, 0],
      ['volume', false, anyNumber, 0],
      ['durationMs', false, anyNumber, 0],
    ],
  };

  function readRecord(kind, value, stored) {
    const table = RECORDS[kind];
    const required = table.filter((row) => row[1]).length;
    let object = value;
    if (Array.isArray(value)) {
      if (value.length < required || value.length > table.length) {
        return { error: `expected ${required} to ${table.length} values, got ${value.length}` };
      }
      object = {};
      value.forEach((v, i) => { object[table[i][0]] = v; });
    }
    if (!isRecord(object)) return { error: `expected a ${kind} object` };
    const record = {};
    for (const [key, isRequired, accepts, fallback] of table) {
      if (!Object.prototype.hasOwnProperty.call(object, key)) {
        if (isRequired) return { error: `missing field \`${key}\`` };
        record[key] = fallback;
        continue;
      }
      if (!accepts(object[key])) return { error: `invalid \`${key}\`: ${JSON.stringify(object[key])}` };
      record[key] = object[key];
    }
    const same = (stored || []).find((r) => r && r.id === record.id);
    for (const [key, bound] of Object.entries(TEXT_BOUNDS)) {
      const text = record[key];
      if (typeof text === 'string' && utf8Bytes(text) > bound && !(same && same[key] === text)) {
        return { error: `\`${key}\` is longer than ${bound} bytes` };
      }
    }
    return { record };
  }

  // A share code of the mock's own: the profile's fields as Base64 JSON.
  const CODE_PREFIX = 'PEXLOR1.';
  const toBase64 = (text) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));
  const fromBase64 = (text) => new TextDecoder().decode(Uint8Array.from(atob(text), (c) => c.charCodeAt(0)));

  const mock = {
    commands: COMMANDS,
    state: copy(config && config.state) || {},
    calls: [],
    answers: new Map(),
    rejections: new Map(),
    listeners: new Map(),
    answer(command, valueOrFn) { this.answers.set(command, valueOrFn); },
    reject(command, error) { this.rejections.set(command, error); },
    listenerCount(event) { return (this.listeners.get(event) || new Set()).size; },
    ended: false,
    streamOpen: true,
    streamWatchers: new Set(),
    streamIs(open) {
      if (open === this.streamOpen) return;
      this.streamOpen = open;
      for (const watcher of Array.from(this.streamWatchers)) watcher(open);
    },
    dropStream() { this.streamIs(false); },
    restoreStream() { this.streamIs(true); },
    endProgram() {
      this.ended = true;
      this.dropStream();
    },
    emit(event, payload) {
      const handlers = Array.from(this.listeners.get(event) || []);
      for (const handler of handlers) handler({ event, payload: copy(payload) });
      return handlers.length;
    },
  };
  for (const [command, value] of Object.entries((config && config.answers) || {})) mock.answer(command, value);
  for (const [command, error] of Object.entries((config && config.rejections) || {})) mock.reject(command, error);

  function profiles() {
    if (!Array.isArray(mock.state.profiles)) mock.state.profiles = [];
    return mock.state.profiles;
  }

  // The library commands change the mock's state and publish it, as the
  // native side does before it answers.
  function changed() {
    mock.emit('state:changed', mock.state);
  }

  function addProfile(profile) {
    profiles().push(profile);
    mock.state.activeProfileId = profile.id;
    changed();
    return profile;
  }

  let importCount = 0;

  function importCode(code) {
    const text = code.trim();
    if (text === '') return { error: 'Paste a share code first.' };
    if (!text.startsWith(CODE_PREFIX)) return { error: 'This is not a Pexlor share code.' };
    let fields;
    try {
      fields = JSON.parse(fromBase64(text.slice(CODE_PREFIX.length)));
    } catch {
      return { error: 'The share code is damaged.' };
    }
    importCount += 1;
    const now = Date.now();
    return addProfile({
      id: `imported-${importCount}`, name: fields.name, width: fields.width, height: fields.height,
      pixels: fields.pixels, animation: null, favorite: false, createdAt: now, updatedAt: now,
    });
  }

  const ONE_PIXEL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==';

  // As the program merges audio_update: one level deep; radar placement and
  // colours alone are not published. Clamps and Equalizer APO are not modelled.
  const RADAR_ONLY = ['overlayPosX', 'overlayPosY', 'overlaySize', 'overlayColor', 'overlayOpacity', 'overlayAccentColor'];
  function updateAudio(partial) {
    if (!isRecord(partial) || Array.isArray(partial)) return { error: 'Audio update must be an object.' };
    const state = mock.state;
    state.audio = { ...(state.audio || (state.settings && state.settings.audio) || {}), ...partial };
    if (state.settings) state.settings.audio = state.audio;
    const keys = Object.keys(partial);
    if (keys.length === 0 || !keys.every((k) => RADAR_ONLY.includes(k))) changed();
    return state.audio;
  }

  // What a command answers when a test has not set it: read from the snapshot.
  function defaultAnswer(command, args) {
    const state = mock.state;
    const settings = state.settings || {};
    const find = (id) => profiles().find((p) => p && p.id === id);
    switch (command) {
      case 'profile_save': {
        const profile = args.profile;
        if (profile.id.trim() === '') return null;
        const now = Date.now();
        const stored = { ...profile, updatedAt: now, createdAt: profile.createdAt === 0 ? now : profile.createdAt };
        const at = profiles().findIndex((p) => p && p.id === stored.id);
        if (at >= 0) profiles()[at] = stored; else profiles().push(stored);
        changed();
        return stored;
      }
      case 'profile_set_active':
        if (find(args.id)) state.activeProfileId = args.id;
        changed();
        return true;
      case 'profile_delete': {
        const wasActive = state.activeProfileId === args.id;
        state.profiles = profiles().filter((p) => !p || p.id !== args.id);
        if (wasActive) state.activeProfileId = state.profiles.length > 0 ? state.profiles[0].id : null;
        changed();
        return true;
      }
      case 'profile_export_code': {
        const p = find(args.id);
        if (!p) return { error: 'Crosshair not found.' };
        const fields = { name: p.name, width: p.width, height: p.height, pixels: p.pixels };
        return { code: CODE_PREFIX + toBase64(JSON.stringify(fields)), name: p.name };
      }
      case 'profile_import_code': return importCode(args.code);
      case 'state_get': return state;
      case 'settings_update':
        return isRecord(args.partial) && !Array.isArray(args.partial) ? { ...settings, ...args.partial } : settings;
      case 'overlay_set_visible': return args.visible;
      case 'overlay_toggle': return !settings.overlayVisible;
      // The four presets the program renders, with a one-pixel picture each.
      case 'cursor_presets':
        return [['dot', 'Dot', 0.5, 0.5], ['ring', 'Ring', 0.5, 0.5], ['crosshair', 'Crosshair', 0.5, 0.5],
          ['pointer', 'Pointer', 0.125, 0.0625]].map(([id, name, x, y]) => ({
          id, name, dataUrl: ONE_PIXEL, rawDataUrl: ONE_PIXEL, width: 96, height: 96, defaultHotspotX: x, defaultHotspotY: y,
        }));
      case 'cursor_metrics': return { baseSize: 32, dpi: 96, windowsSize: 32, renderSize: 128, animatedRenderSize: 64 };
      case 'bind_save': {
        const bind = args.bind;
        if (bind.id.trim() === '') return null;
        const now = Date.now();
        const stored = { ...bind, updatedAt: now, createdAt: bind.createdAt === 0 ? now : bind.createdAt };
        if (!Array.isArray(state.binds)) state.binds = [];
        const at = state.binds.findIndex((b) => b && b.id === stored.id);
        if (at >= 0) state.binds[at] = stored; else state.binds.push(stored);
        changed();
        return stored;
      }
      case 'bind_delete':
        state.binds = (Array.isArray(state.binds) ? state.binds : []).filter((b) => !b || b.id !== args.id);
        changed();
        return true;
      case 'magnifier_list_sources': return [];
      case 'audio_status': case 'audio_refresh_status': case 'audio_set_view_active':
        return state.audioStatus || { running: false, apo: null };
      case 'audio_set_overlay':
        state.audio = { ...(state.audio || settings.audio || {}), overlayEnabled: args.enabled };
        if (state.settings) state.settings.audio = state.audio;
        changed();
        return state.audioStatus || { running: false, apo: null };
      case 'audio_update': return updateAudio(args.partial);
      case 'audio_list_devices': return { devices: [] };
      case 'audio_set_enabled': case 'audio_apply_profile': case 'audio_apply_custom':
      case 'audio_save_custom_profile': case 'audio_delete_custom_profile': case 'audio_set_effect':
      case 'audio_disable_and_restore': case 'audio_open_config_folder': case 'audio_open_configurator':
        return { success: true };
      default: return null;
    }
  }

  function invoke(command, args) {
    // The host carries arguments as JSON, so the mock sees what it would see.
    const sent = args === undefined ? {} : copy(args);
    mock.calls.push({ command, args: sent });
    return new Promise((resolve, reject) => {
      setTimeout(() => {
        if (mock.ended) {
          reject({ notRunning: true });
          return;
        }
        if (!Object.prototype.hasOwnProperty.call(COMMANDS, command)) {
          reject(`command ${command} not found`);
          return;
        }
        let error = argumentError(command, sent);
        let read = sent;
        const recordKey = { profile_save: 'profile', bind_save: 'bind' }[command];
        if (!error && recordKey) {
          const stored = recordKey === 'bind' ? mock.state.binds : mock.state.profiles;
          const result = readRecord(recordKey, sent[recordKey], Array.isArray(stored) ? stored : []);
          if (result.error) error = `invalid args \`${recordKey}\` for command \`${command}\`: ${result.error}`;
          else read = { [recordKey]: result.record };
        }
        if (error) {
          reject(error);
          return;
        }
        if (mock.rejections.has(command)) {
          reject(copy(mock.rejections.get(command)));
          return;
        }
        const set = mock.answers.get(command);
        const answer = !mock.answers.has(command) ? defaultAnswer(command, read)
          : typeof set === 'function' ? set(read, mock.state) : set;
        resolve(copy(answer));
      }, 0);
    });
  }

  function listen(event, handler) {
    if (!mock.listeners.has(event)) mock.listeners.set(event, new Set());
    const handlers = mock.listeners.get(event);
    const entry = (e) => handler(e);
    handlers.add(entry);
    return Promise.resolve(() => { handlers.delete(entry); });
  }

  function watchStream(handler) {
    const entry = (open) => handler(open);
    mock.streamWatchers.add(entry);
    handler(mock.streamOpen);
    return () => { mock.streamWatchers.delete(entry); };
  }

  Object.defineProperty(window, '__PEXLOR_HOST__', {
    value: Object.freeze({ invoke, listen, watchStream }),
    enumerable: false,
  });
  Object.defineProperty(window, '__pexlorMock', { value: mock, enumerable: false });
}

module.exports = { installMockHost };
