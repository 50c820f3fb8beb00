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

  // From a drop of the event stream until the state asked for after it came
  // back is handed out, what the page shows may be older than what the
  // program holds: a program started again since has loaded what the last
  // one saved, and may have changed it. No command but state_get goes then,
  // lest a page's write put an old value back; each is refused as if the
  // program had gone, which the pages already put right.
  const STATE_GET = 'state_get';
  let inStep = true;

  function invoke(command, args) {
    if (!host || typeof host.invoke !== 'function') {
      return Promise.reject({ error: 'the page API is not available' });
    }
    if (!inStep && command !== STATE_GET) return Promise.reject(NOT_RUNNING);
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
  // The page outlives the program: each snapshot names the run that made it,
  // numbers and keys count within a run, and the counts start again when the
  // program does. A snapshot of another run than the last one met is of a
  // program started since (only one runs at a time): that run's counts are
  // the ones that hold from then on, and the run before is over, so nothing
  // of it that comes late is newer.
  const STATE_CHANGED = EVENT.stateChanged;
  const PROFILE_KEYS = 'profileKeys';
  const NUMBER = 'snapshotNumber';
  const RUN = 'snapshotRun';
  const stateHandlers = new Set();
  // The texts by key of the last frame read and of the last answer: what the
  // program's next frame may name. All of one run, the one last met.
  const held = new Map();
  let frameKeys = [];
  let answerKeys = [];
  let runMet;
  const endedRuns = new Set();
  // The state_get on its way; every caller meanwhile shares its answer.
  let answering = null;

  const isSnapshot = (state) => state !== null && typeof state === 'object';
  const numberOf = (state) => (isSnapshot(state) && Number.isSafeInteger(state[NUMBER]) ? state[NUMBER] : null);
  const runOf = (state) => (isSnapshot(state) && typeof state[RUN] === 'string' ? state[RUN] : null);
  const ofEndedRun = (state) => endedRuns.has(runOf(state));

  // Every snapshot read, frame or answer, passes here first: false for one
  // of a run that is over. Meeting a new run forgets the texts of the last,
  // whose keys may come back naming other texts.
  function meetRun(state) {
    if (ofEndedRun(state)) return false;
    const run = runOf(state);
    if (runMet !== undefined && run !== runMet) {
      endedRuns.add(runMet);
      held.clear();
      frameKeys = [];
      answerKeys = [];
    }
    runMet = run;
    return true;
  }

  // Which snapshots are newer than those taken so far: within a run by
  // number, one of a new run always, one of a run that is over never. A
  // snapshot without a number (a host that does not count) is always newer.
  function snapshotOrder() {
    let run;
    let newest = null;
    return Object.freeze({
      isNewer(state) {
        if (ofEndedRun(state)) return false;
        if (runOf(state) !== run) return true;
        const number = numberOf(state);
        return number === null || newest === null || number > newest;
      },
      take(state) {
        const stateRun = runOf(state);
        if (stateRun !== run) newest = null;
        run = stateRun;
        const number = numberOf(state);
        if (number !== null) newest = number;
      },
    });
  }
  const delivered = snapshotOrder();

  const isKeyed = (payload) => payload !== null && typeof payload === 'object' &&
    Array.isArray(payload[PROFILE_KEYS]) && Array.isArray(payload.profiles) &&
    payload[PROFILE_KEYS].length === payload.profiles.length;

  // The snapshot's profiles, its own texts kept by key; undefined for a key
  // not held. A text sent whole is the one used: a held one stands in only
  // for a key sent alone.
  function takeProfiles(payload) {
    const keys = payload[PROFILE_KEYS];
    return payload.profiles.map((entry, i) => {
      if (typeof entry === 'string') return held.get(keys[i]);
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
    if (!delivered.isNewer(state)) return;
    delivered.take(state);
    for (const handler of Array.from(stateHandlers)) handler(state);
  }

  // One frame read: null when done with, else what to wait for, and whether
  // to read the frame again after it.
  function readFrame(entry) {
    const { payload } = entry;
    if (!meetRun(payload)) return null;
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
    if (!delivered.isNewer(payload)) return null;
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
    if (!meetRun(answer) || !isKeyed(answer)) return answer;
    const profiles = takeProfiles(answer);
    answerKeys = answer[PROFILE_KEYS];
    keepNamed();
    return wholeState(answer, profiles);
  }

  function askState() {
    answering = invoke(STATE_GET).then(takeAnswer).finally(() => { answering = null; });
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

  // The stream back: the whole state asked for after it, handed out like a
  // frame, and asked again while the stream stays open if the asking fails.
  // Only then is the stream told open, so what a page sends on a reconnect
  // goes after the state.
  const STEP_RETRY_MS = 500;
  const streamHandlers = new Set();
  let told = null;
  let streamOpen = false;
  let everOpen = false;
  let stepAttempt = 0;
  function tell(open) {
    if (open === told) return;
    told = open;
    for (const handler of Array.from(streamHandlers)) handler(open);
  }
  function regainStep() {
    const attempt = ++stepAttempt;
    getState({ fresh: true }).then((state) => {
      if (attempt !== stepAttempt) return;
      deliverState(state);
      inStep = true;
      tell(true);
    }, () => {
      if (attempt !== stepAttempt) return;
      setTimeout(() => { if (attempt === stepAttempt && streamOpen) regainStep(); }, STEP_RETRY_MS);
    });
  }
  function followStream(open) {
    streamOpen = open;
    if (!open) {
      stepAttempt += 1;
      if (everOpen) inStep = false;
      tell(false);
      return;
    }
    if (everOpen && !inStep) regainStep();
    else tell(true);
    everOpen = true;
  }
  if (host && typeof host.watchStream === 'function') host.watchStream((open) => followStream(open === true));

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

  // handler(true or false) at once and whenever the event stream drops, or
  // connects with the state it missed in; a host that cannot tell never calls it.
  pexlor.onStreamChanged = (handler) => {
    streamHandlers.add(handler);
    if (told !== null) handler(told);
  };

  pexlor.getState = getState;
  pexlor.snapshotOrder = snapshotOrder;
  pexlor.NOT_RUNNING = NOT_RUNNING;

  for (const group of Object.values(pexlor)) if (typeof group === 'object') Object.freeze(group);
  root.pexlor = Object.freeze(pexlor);
})(this);
