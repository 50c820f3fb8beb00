// pexlor: the page's only way to the native side. One member per command and
// one per event; the host's API is read once, here, and nowhere else.
(function (root) {
  'use strict';

  const host = root.__PEXLOR_HOST__;
  // The names of the events the program sends, from its own list.
  const EVENT = root.PageEvents.program;

  // What a command rejects with once the program has ended: the host marks a
  // request that found neither the program nor its event stream.
  const NOT_RUNNING = 'Pexlor is not running.';

  function invoke(command, args) {
    if (!host || typeof host.invoke !== 'function') {
      return Promise.reject({ error: 'the page API is not available' });
    }
    const sent = args === undefined ? host.invoke(command) : host.invoke(command, args);
    return Promise.resolve(sent).catch((error) => {
      throw error !== null && typeof error === 'object' && error.notRunning === true ? NOT_RUNNING : error;
    });
  }

  function listen(event, handler) {
    if (!host || typeof host.listen !== 'function') return Promise.resolve(() => {});
    return host.listen(event, (e) => handler(e ? e.payload : undefined));
  }

  // state:changed names the profiles this page already holds by key alone
  // (a string in place of the object) and lists every key in profileKeys;
  // the whole state is put back once per event, before any page sees it.
  // state_get's answer lists its keys too, so a reload refills what is held.
  // Answers and frames travel on different connections and come in either
  // order: each snapshot carries its number, and one no newer than the newest
  // handed out is not handed out. Its texts are still kept, since the
  // program's next frame may name them.
  const STATE_CHANGED = EVENT.stateChanged;
  const PROFILE_KEYS = 'profileKeys';
  const NUMBER = 'snapshotNumber';
  const stateHandlers = new Set();
  // The texts by key of the last frame read and of the last answer: what the
  // program's next frame may name.
  const held = new Map();
  let frameKeys = [];
  let answerKeys = [];
  let newest = null;
  // The state_get on its way; every caller meanwhile shares its answer.
  let answering = null;

  const numberOf = (state) => (state !== null && typeof state === 'object' && Number.isSafeInteger(state[NUMBER])
    ? state[NUMBER] : null);
  // A snapshot without a number (a host that does not count) is always newer.
  function isNewer(state) {
    const number = numberOf(state);
    return number === null || newest === null || number > newest;
  }

  const isKeyed = (payload) => payload !== null && typeof payload === 'object' &&
    Array.isArray(payload[PROFILE_KEYS]) && Array.isArray(payload.profiles) &&
    payload[PROFILE_KEYS].length === payload.profiles.length;

  // The snapshot's profiles, its own texts kept by key; undefined for a key
  // not held. A text already held is used in place of an equal copy.
  function takeProfiles(payload) {
    const keys = payload[PROFILE_KEYS];
    return payload.profiles.map((entry, i) => {
      const known = held.get(keys[i]);
      if (typeof entry === 'string' || known !== undefined) return known;
      held.set(keys[i], entry);
      return entry;
    });
  }

  function keepNamed() {
    const named = new Set([...frameKeys, ...answerKeys]);
    for (const key of Array.from(held.keys())) if (!named.has(key)) held.delete(key);
  }

  function wholeState(payload, profiles) {
    const state = { ...payload, profiles };
    delete state[PROFILE_KEYS];
    return state;
  }

  function deliverState(state) {
    if (!isNewer(state)) return;
    const number = numberOf(state);
    if (number !== null) newest = number;
    for (const handler of Array.from(stateHandlers)) handler(state);
  }

  // One frame read: null when done with, else what to wait for, and whether
  // to read the frame again after it.
  function readFrame(entry) {
    const { payload } = entry;
    if (!isKeyed(payload)) {
      deliverState(payload);
      return null;
    }
    const profiles = takeProfiles(payload);
    const missing = profiles.includes(undefined);
    // A key missing here is most likely in the answer on its way: the
    // program names its profiles by key once it has handed it over.
    if (missing && answering && !entry.waited) {
      entry.waited = true;
      return { until: answering.catch(() => {}), again: true };
    }
    frameKeys = payload[PROFILE_KEYS];
    keepNamed();
    if (!missing) {
      deliverState(wholeState(payload, profiles));
      return null;
    }
    // Texts this page never got: the whole state instead, unless something newer is out already.
    if (!isNewer(payload)) return null;
    return { until: getState().then(deliverState, () => {}), again: false };
  }

  // Frames in the order they came, each at once, but behind one that waits.
  let waitingFrames = null;
  function readFrames(entries) {
    while (entries.length > 0) {
      const wait = readFrame(entries[0]);
      if (wait) {
        if (!wait.again) entries.shift();
        waitingFrames = entries;
        wait.until.then(() => {
          const next = waitingFrames;
          waitingFrames = null;
          readFrames(next);
        });
        return;
      }
      entries.shift();
    }
  }

  // Listening from the start: every snapshot must be seen to hold its profiles.
  const stateListening = listen(STATE_CHANGED, (payload) => {
    if (waitingFrames) waitingFrames.push({ payload });
    else readFrames([{ payload }]);
  });

  function takeAnswer(answer) {
    if (!isKeyed(answer)) return answer;
    const profiles = takeProfiles(answer);
    answerKeys = answer[PROFILE_KEYS];
    keepNamed();
    return wholeState(answer, profiles);
  }

  function askState() {
    answering = invoke('state_get').then(takeAnswer).finally(() => { answering = null; });
    return answering;
  }

  // The answer as it came, older or not: the caller shows it only when it is
  // newer than what it shows (App.refreshState). One state_get at a time; a
  // caller shares the one on its way, unless it asks for a fresh state (one
  // that follows a command's answer must hold that command's change, which
  // an answer asked for before it may lack): then it gets the next one asked
  // after the one on its way, shared with every such caller meanwhile.
  let following = null;
  function getState(options) {
    if (answering === null) return askState();
    if (!(options && options.fresh === true)) return answering;
    if (following === null) {
      following = answering.catch(() => {}).then(() => {
        following = null;
        return answering === null ? askState() : answering;
      });
    }
    return following;
  }

  function listenState(handler) {
    stateHandlers.add(handler);
    return stateListening.then(() => () => { stateHandlers.delete(handler); });
  }

  // Argument readers: a plain key passes the value as given; a flag is sent
  // as a boolean; an optional one is sent as null when left out.
  const plain = (name) => ({ name, read: (v) => v });
  const flag = (name) => ({ name, read: (v) => Boolean(v) });
  const optional = (name) => ({ name, read: (v) => (v === undefined ? null : v) });

  // [member path, command, argument keys in parameter order]
  const COMMANDS = [
    ['saveProfile', 'profile_save', [plain('profile')]],
    ['deleteProfile', 'profile_delete', [plain('id')]],
    ['setActiveProfile', 'profile_set_active', [plain('id')]],
    ['addImageFromDisk', 'profile_add_image', []],
    ['addFileFromDisk', 'profile_add_file', []],
    ['exportProfile', 'profile_export', [plain('id')]],
    ['importProfile', 'profile_import', []],
    ['exportProfileCode', 'profile_export_code', [plain('id')]],
    ['importProfileCode', 'profile_import_code', [plain('code')]],
    ['cursor.importImage', 'cursor_import_image', []],
    ['cursor.presets', 'cursor_presets', []],
    ['cursor.presetToProfile', 'cursor_preset_to_profile', [plain('preset')]],
    ['cursor.metrics', 'cursor_metrics', []],
    ['cursor.restore', 'cursor_restore', []],
    ['saveBind', 'bind_save', [plain('bind')]],
    ['deleteBind', 'bind_delete', [plain('id')]],
    ['addImageBind', 'bind_add_image', []],
    ['addSoundBind', 'bind_add_sound', []],
    ['triggerBind', 'bind_trigger', [plain('id')]],
    ['bindPreview', 'bind_preview', [plain('id')]],
    ['audio.status', 'audio_status', []],
    ['audio.refreshStatus', 'audio_refresh_status', []],
    ['audio.update', 'audio_update', [plain('partial')]],
    ['audio.setOverlay', 'audio_set_overlay', [flag('enabled')]],
    ['audio.setViewActive', 'audio_set_view_active', [flag('active')]],
    ['audio.latestFrame', 'audio_latest_frame', []],
    ['audio.setEnabled', 'audio_set_enabled', [flag('enabled')]],
    ['audio.applyProfile', 'audio_apply_profile', [plain('id')]],
    ['audio.applyCustom', 'audio_apply_custom', [plain('preamp'), plain('gains')]],
    ['audio.saveCustomProfile', 'audio_save_custom_profile', [plain('name'), plain('preamp'), plain('gains')]],
    ['audio.deleteCustomProfile', 'audio_delete_custom_profile', [plain('name')]],
    ['audio.setEffect', 'audio_set_effect', [plain('effect'), flag('enabled'), optional('value')]],
    ['audio.openConfigFolder', 'audio_open_config_folder', []],
    ['audio.openConfigurator', 'audio_open_configurator', []],
    ['audio.disableAndRestore', 'audio_disable_and_restore', []],
    ['audio.listDevices', 'audio_list_devices', []],
    ['openGuide', 'help_open_guide', []],
    ['openDiscord', 'help_open_discord', []],
    ['updateSettings', 'settings_update', [plain('partial')]],
    ['toggleOverlay', 'overlay_toggle', []],
    ['setOverlayVisible', 'overlay_set_visible', [flag('visible')]],
    ['listMagnifierSources', 'magnifier_list_sources', []],
    ['update.check', 'update_check', []],
    ['update.downloadAndInstall', 'update_download_and_install', []],
  ];

  // [member path, event, whether the member hands back the unsubscribe promise]
  const EVENTS = [
    ['audio.onFrame', EVENT.audioFrame, true],
    ['onStateChanged', EVENT.stateChanged, false],
    ['onStatusMetrics', EVENT.statusMetrics, false],
    ['onNotice', EVENT.notice, false],
    ['onUpdateAvailable', EVENT.updateAvailable, false],
    ['onUpdateStatus', EVENT.updateStatus, false],
    ['onUpdateProgress', EVENT.updateProgress, false],
  ];

  const pexlor = {};

  function place(path, member) {
    const parts = path.split('.');
    let target = pexlor;
    for (const part of parts.slice(0, -1)) target = target[part] || (target[part] = {});
    target[parts[parts.length - 1]] = member;
  }

  for (const [path, command, keys] of COMMANDS) {
    place(path, keys.length === 0
      ? () => invoke(command)
      : (...values) => {
        const args = {};
        keys.forEach((key, i) => { args[key.name] = key.read(values[i]); });
        return invoke(command, args);
      });
  }

  for (const [path, event, returnsSubscription] of EVENTS) {
    place(path, (handler) => {
      const subscription = event === STATE_CHANGED ? listenState(handler) : listen(event, handler);
      return returnsSubscription ? subscription : undefined;
    });
  }

  // handler(true or false) at once and whenever the event stream connects or
  // drops; a host that cannot tell never calls it.
  pexlor.onStreamChanged = (handler) => {
    if (host && typeof host.watchStream === 'function') host.watchStream((open) => handler(open === true));
  };

  pexlor.getState = getState;
  pexlor.NOT_RUNNING = NOT_RUNNING;

  for (const group of Object.values(pexlor)) if (typeof group === 'object') Object.freeze(group);
  root.pexlor = Object.freeze(pexlor);
})(this);
