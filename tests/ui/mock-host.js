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
//   state                       the snapshot that state_get answers
//   listenerCount(event)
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
    emit(event, payload) {
      const handlers = Array.from(this.listeners.get(event) || []);
      for (const handler of handlers) handler({ event, payload: copy(payload) });
      return handlers.length;
    },
  };
  for (const [command, value] of Object.entries((config && config.answers) || {})) mock.answer(command, value);
  for (const [command, error] of Object.entries((config && config.rejections) || {})) mock.reject(command, error);

  // What a command answers when a test has not set it: read from the snapshot.
  function defaultAnswer(command, args) {
    const state = mock.state;
    const settings = state.settings || {};
    switch (command) {
      case 'state_get': return state;
      case 'settings_update':
        return isRecord(args.partial) && !Array.isArray(args.partial) ? { ...settings, ...args.partial } : settings;
      case 'overlay_set_visible': return args.visible;
      case 'overlay_toggle': return !settings.overlayVisible;
      case 'profile_delete': case 'profile_set_active': case 'bind_delete': return true;
      case 'magnifier_list_sources': return [];
      case 'audio_status': case 'audio_refresh_status': case 'audio_set_overlay': case 'audio_set_view_active':
        return state.audioStatus || { running: false, apo: null };
      case 'audio_update': return state.audio || settings.audio || {};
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
        if (!Object.prototype.hasOwnProperty.call(COMMANDS, command)) {
          reject(`command ${command} not found`);
          return;
        }
        const error = argumentError(command, sent);
        if (error) {
          reject(error);
          return;
        }
        if (mock.rejections.has(command)) {
          reject(copy(mock.rejections.get(command)));
          return;
        }
        const set = mock.answers.get(command);
        const answer = !mock.answers.has(command) ? defaultAnswer(command, sent)
          : typeof set === 'function' ? set(sent, mock.state) : set;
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

  Object.defineProperty(window, '__PEXLOR_HOST__', {
    value: Object.freeze({ invoke, listen }),
    enumerable: false,
  });
  Object.defineProperty(window, '__pexlorMock', { value: mock, enumerable: false });
}

module.exports = { installMockHost };
