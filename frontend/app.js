// App: the settings window's shared page services (state, views, settings
// updates, dialogs, toast, hotkey recorder, sliders, update banner). Each page
// has its own file and registers itself here. The throttle touches no
// document, nor do the ordered writes, so under Node (module.exports) the
// file gives just those.
(function (root) {
  'use strict';

  const Composition = root.Composition || (typeof require === 'function' ? require('./shared/composition.js') : null);
  const { round, isSet, parseColour } = Composition;
  const StatusModel = root.StatusModel || (typeof require === 'function' ? require('./shared/status-model.js') : null);
  const SettingsDefaults = root.SettingsDefaults
    || (typeof require === 'function' ? require('./shared/settings-defaults.js') : null);

  // ---- throttle ----

  const realClock = {
    now: () => performance.timeOrigin + performance.now(),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (id) => clearTimeout(id),
  };

  // At most one run per period: a call after a quiet period runs at once,
  // sooner ones leave their arguments for one trailing run. `merge` folds a
  // new call's arguments into those still waiting (default: the new ones).
  function createThrottle(run, periodMs, options) {
    const clock = (options && options.clock) || realClock;
    const merge = (options && options.merge) || ((waiting, next) => next);
    let lastRun = 0;
    let timer = null;
    let waiting = null;

    function trailing() {
      timer = null;
      lastRun = clock.now();
      const args = waiting;
      waiting = null;
      run(...args);
    }

    function throttled(...args) {
      const now = clock.now();
      if (now - lastRun >= periodMs) {
        if (timer !== null) {
          clock.clearTimeout(timer);
          timer = null;
        }
        const runWith = waiting ? merge(waiting, args) : args;
        waiting = null;
        lastRun = now;
        run(...runWith);
        return;
      }
      waiting = waiting ? merge(waiting, args) : args;
      if (timer === null) timer = clock.setTimeout(trailing, lastRun + periodMs - now);
    }
    // The waiting run at once: a later call's own run must come after it.
    throttled.flush = () => {
      if (timer === null) return;
      clock.clearTimeout(timer);
      trailing();
    };
    return throttled;
  }

  // One write of a kind in flight at a time: the browser sends each request
  // on whichever connection is free and the program runs them as they come,
  // so two in flight could land in either order. What is due meanwhile waits,
  // merged into one write (`merge` keeps the last value of each key), and goes
  // once the one before is answered. Each caller's promise is that of the
  // write that carried its value; a failure reaches the callers latest first,
  // so that each putting back what it had changed leaves the earliest state.
  function createOrderedWrites(send, merge) {
    let waiting = null;  // { value, callers }
    let busy = false;

    function next() {
      if (busy || waiting === null) return;
      const { value, callers } = waiting;
      waiting = null;
      busy = true;
      let sent;
      try {
        sent = Promise.resolve(send(value));
      } catch (error) {
        sent = Promise.reject(error);
      }
      sent.then((answer) => { for (const caller of callers) caller.resolve(answer); },
        (error) => { for (const caller of callers.slice().reverse()) caller.reject(error); })
        .finally(() => {
          busy = false;
          next();
        });
    }

    return Object.freeze({
      write(value) {
        return new Promise((resolve, reject) => {
          const caller = { resolve, reject };
          waiting = waiting === null
            ? { value, callers: [caller] }
            : { value: merge(waiting.value, value), callers: [...waiting.callers, caller] };
          next();
        });
      },
    });
  }

  // Sections the native side merges one level deep; every other key replaces.
  const SECTION_KEYS = new Set(['status', 'cursor']);
  const { isPlainObject } = root.Values || (typeof require === 'function' ? require('./shared/values.js') : null);

  function mergePartials(waiting, next) {
    const merged = Object.assign({}, waiting);
    for (const [key, value] of Object.entries(next || {})) {
      merged[key] = SECTION_KEYS.has(key) && isPlainObject(merged[key]) && isPlainObject(value)
        ? Object.assign({}, merged[key], value)
        : value;
    }
    return merged;
  }

  const mergeArguments = (waiting, next) => [mergePartials(waiting[0], next[0])];

  if (typeof module === 'object' && module && module.exports && typeof document === 'undefined') {
    module.exports = Object.freeze({ createThrottle, createOrderedWrites, mergePartials, mergeArguments });
    return;
  }

  // ---- the page ----

  const pexlor = root.pexlor;
  const $ = (id) => document.getElementById(id);
  const LIVE_PERIOD_MS = 50;
  const TOAST_MS = 2200;

  function defaultAudioStatus() { return { running: false, apo: null }; }
  function defaultMetrics() { return { fps: null, network: null }; }

  const state = {
    profiles: [],
    binds: [],
    settings: {},
    activeProfileId: null,
    magnifierActive: false,
    cursorError: null,
    audio: null,
    audioStatus: defaultAudioStatus(),
    statusMetrics: defaultMetrics(),
  };

  const update = { available: false, version: null, status: null, received: 0 };


  function activeProfile() {
    const list = state.profiles;
    if (!Array.isArray(list) || list.length === 0) return null;
    return list.find((p) => p && p.id === state.activeProfileId) || list[0] || null;
  }

  // A failing step is reported but never stops the steps after it.
  function runStep(step) {
    try {
      step();
    } catch (error) {
      if (typeof root.reportError === 'function') root.reportError(error);
      else setTimeout(() => { throw error; });
    }
  }

  // A list rebuilt from the state only when what it shows changed: each
  // state:changed (every slider step) would otherwise rebuild it and make the
  // next read of a size lay the whole page out again. `parts` are compared one
  // by one with ===; the bridge hands an unchanged profile over as the same
  // object from one snapshot to the next. A build that gives null has put
  // its children in place itself.
  const shownParts = new WeakMap();
  function rebuildWhenChanged(node, parts, build) {
    const last = shownParts.get(node);
    if (last && last.length === parts.length && last.every((part, i) => part === parts[i])) return false;
    shownParts.set(node, parts);
    const children = build();
    if (children) node.replaceChildren(...children);
    return true;
  }

  const settingNumber = (key, fallback) => {
    const v = state.settings[key];
    return typeof v === 'number' && Number.isFinite(v) ? v : fallback;
  };

  function colourInputValue(text, fallback) {
    const rgb = parseColour(text);
    if (!rgb) return fallback;
    return '#' + rgb.map((c) => c.toString(16).padStart(2, '0')).join('');
  }

  // The store's defaults of `keys`, as one partial to send.
  const defaultValues = (keys, defaults = SettingsDefaults) =>
    Object.fromEntries(keys.map((key) => [key, defaults[key]]));

  const hotkeyText = (hotkey) => (typeof hotkey === 'string' && hotkey !== '' ? hotkey : 'Not set');

  // ---- theme ----

  // The store keeps any theme word: 'light' alone is light, every other is
  // dark. The Settings page's switch reads and writes it through these.
  const isLightTheme = (theme) => theme === 'light';
  const themeWord = (light) => (light ? 'light' : 'dark');

  let appliedTheme = null;

  function applyTheme(theme) {
    const word = themeWord(isLightTheme(theme));
    document.documentElement.setAttribute('data-theme', word);
    const changed = appliedTheme !== null && appliedTheme !== word;
    appliedTheme = word;
    if (changed) eachPage('themeChanged');
  }

  // ---- toast ----

  let toastNode = null;
  let toastTimer = null;

  function toast(message, isError) {
    if (!toastNode) {
      toastNode = document.createElement('div');
      toastNode.className = 'toast';
      toastNode.setAttribute('role', 'status');
      document.body.appendChild(toastNode);
    }
    toastNode.textContent = message === undefined || message === null ? '' : String(message);
    toastNode.classList.toggle('error', Boolean(isError));
    toastNode.classList.add('show');
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => toastNode.classList.remove('show'), TOAST_MS);
  }

  // The text of a refusal: a bare text, or the `error` of one that carries it.
  function rejectionText(error) {
    if (error && typeof error === 'object' && typeof error.error === 'string') return error.error;
    return typeof error === 'string' ? error : '';
  }

  // A command's refusal in the error toast, in its own words where it has any.
  function showRefusal(error, fallback) {
    const text = rejectionText(error) || fallback || '';
    if (text !== '') toast(text, true);
  }

  function sendHelp(call) {
    call().catch((error) => showRefusal(error));
  }

  // ---- dialogs ----

  // While a dialog is open everything behind it, a dialog under it included,
  // is inert, and Tab goes round the box's own controls: a key meant for the
  // dialog can never act on the page. The toast stays out of it, so what it
  // says is still read out.
  const openDialogs = [];  // { overlay, box, returnFocus }, the top one last
  const madeInert = new Set();

  function holdTopDialog() {
    for (const node of madeInert) node.inert = false;
    madeInert.clear();
    const top = openDialogs[openDialogs.length - 1];
    if (!top) return;
    for (let node = top.overlay; node !== document.body && node.parentElement; node = node.parentElement) {
      for (const other of node.parentElement.children) {
        if (other === node || other.inert || other === toastNode) continue;
        other.inert = true;
        madeInert.add(other);
      }
    }
  }

  const TAB_STOPS = 'button, input, select, textarea, a[href], [tabindex]';
  const tabStops = (box) => Array.from(box.querySelectorAll(TAB_STOPS)).filter((node) =>
    !node.disabled && node.tabIndex >= 0 && node.getClientRects().length > 0);

  document.addEventListener('keydown', (e) => {
    const top = openDialogs[openDialogs.length - 1];
    if (!top || e.key !== 'Tab') return;
    const stops = tabStops(top.box);
    const at = document.activeElement;
    const inside = top.box.contains(at);
    const edge = e.shiftKey ? stops[0] : stops[stops.length - 1];
    if (stops.length > 0 && inside && at !== edge) return;
    e.preventDefault();
    if (stops.length > 0) (e.shiftKey ? stops[stops.length - 1] : stops[0]).focus();
  }, true);

  // Holds the page for one dialog: `open` puts its overlay last in the body,
  // so the rest can go inert and it shows on top, and holds the page; `close`
  // lets go and gives the focus back. The caller shows and hides the overlay.
  function holdDialog(overlay, box) {
    const entry = { overlay, box, returnFocus: null };
    function open() {
      if (openDialogs.includes(entry)) return;
      // As on a page switch: the recorder's listener would take the keys typed into the box.
      stopRecording(true);
      entry.returnFocus = document.activeElement;
      document.body.appendChild(overlay);
      openDialogs.push(entry);
      holdTopDialog();
    }
    function close() {
      const place = openDialogs.indexOf(entry);
      if (place < 0) return;
      openDialogs.splice(place, 1);
      holdTopDialog();
      const back = entry.returnFocus;
      if (back && back.isConnected && typeof back.focus === 'function' && !back.closest('[inert]')) back.focus();
    }
    return { open, close };
  }

  // Every dialog of the page is built from these: the dimmed overlay with its
  // box and heading, the message, the buttons and their row. `open` shows it
  // and holds the page; `close` takes it away and gives the focus back.
  function dialogFrame(title, role = 'dialog') {
    const overlay = document.createElement('div');
    overlay.className = 'dialog-overlay';
    const box = document.createElement('div');
    box.className = 'dialog';
    box.setAttribute('role', role);
    box.setAttribute('aria-modal', 'true');
    const heading = document.createElement('h2');
    heading.textContent = title === undefined || title === null ? '' : String(title);
    box.appendChild(heading);
    overlay.appendChild(box);
    const held = holdDialog(overlay, box);
    function close() {
      overlay.remove();
      held.close();
    }
    return { overlay, box, open: held.open, close };
  }

  function dialogButton(text, kind) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = `btn ${kind}`;
    button.textContent = text;
    return button;
  }

  function dialogMessage(message) {
    const text = document.createElement('p');
    text.className = 'dialog-message';
    text.textContent = message === undefined || message === null ? '' : String(message);
    return text;
  }

  function dialogActions(...buttons) {
    const actions = document.createElement('div');
    actions.className = 'dialog-actions';
    actions.append(...buttons);
    return actions;
  }

  function promptText(title, initial) {
    return new Promise((resolve) => {
      const { overlay, box, open, close } = dialogFrame(title);
      const input = document.createElement('input');
      input.type = 'text';
      input.className = 'dialog-input';
      input.spellcheck = false;
      input.value = initial === undefined || initial === null ? '' : String(initial);
      const cancel = dialogButton('Cancel', 'ghost');
      const save = dialogButton('Save', 'primary');
      box.append(input, dialogActions(cancel, save));
      const settle = (value) => {
        close();
        resolve(value);
      };
      save.addEventListener('click', () => settle(input.value.trim()));
      cancel.addEventListener('click', () => settle(null));
      input.addEventListener('keydown', (e) => {
        if (e.key === 'Enter') { e.preventDefault(); settle(input.value.trim()); }
        if (e.key === 'Escape') { e.preventDefault(); settle(null); }
      });
      // A click beside the box does nothing, not even take the focus away.
      overlay.addEventListener('mousedown', (e) => { if (e.target === overlay) e.preventDefault(); });
      open();
      input.focus();
      input.select();
    });
  }

  function confirmText(title, message, confirmLabel) {
    return new Promise((resolve) => {
      const { overlay, box, open, close } = dialogFrame(title);
      const cancel = dialogButton('Cancel', 'ghost');
      const confirm = dialogButton(confirmLabel ? String(confirmLabel) : 'Delete', 'danger');
      box.append(dialogMessage(message), dialogActions(cancel, confirm));
      const settle = (value) => {
        close();
        resolve(value);
      };
      confirm.addEventListener('click', () => settle(true));
      cancel.addEventListener('click', () => settle(false));
      overlay.addEventListener('click', (e) => { if (e.target === overlay) settle(false); });
      open();
      cancel.focus();
    });
  }

  // A message with one "OK" button; resolves once it is closed. It stacks
  // above a dialog already open.
  function alertText(title, message) {
    return new Promise((resolve) => {
      const { box, open, close } = dialogFrame(title, 'alertdialog');
      const ok = dialogButton('OK', 'primary');
      box.append(dialogMessage(message), dialogActions(ok));
      ok.addEventListener('click', () => {
        close();
        resolve();
      });
      open();
      ok.focus();
    });
  }

  // ---- hotkey recorder ----

  // The keys the native side registers, and which of them type, from its
  // own parser (tools/hotkey_keys): the recorder stores nothing that cannot work.
  const HotkeyKeys = root.HotkeyKeys;
  const MODIFIER_FLAGS = { Ctrl: 'ctrlKey', Alt: 'altKey', Shift: 'shiftKey', Super: 'metaKey' };
  // Pressed on the way to a combination: no key of its own, so no hint.
  const MODIFIER_KEYS = new Set(['Control', 'Alt', 'AltGraph', 'Shift', 'Meta', 'OS', 'Super', 'Hyper', 'Fn',
    'FnLock', 'Symbol', 'SymbolLock', 'NumLock', 'ScrollLock']);
  const TYPING_KEY_HINT = 'Add Ctrl or Alt';
  const UNUSABLE_KEY_HINT = 'Use another key';

  // A key press as the recorder takes it: { accelerator }, { hint } for a key
  // that cannot be a hotkey as pressed, or null for a modifier alone.
  function acceleratorOf(press) {
    if (MODIFIER_KEYS.has(press.key)) return null;
    const key = Object.prototype.hasOwnProperty.call(HotkeyKeys.keys, press.key) ? HotkeyKeys.keys[press.key] : null;
    if (!key) return { hint: UNUSABLE_KEY_HINT };
    const held = HotkeyKeys.modifiers.filter((word) => press[MODIFIER_FLAGS[word]]);
    if (key.typing && !held.some((word) => HotkeyKeys.typingModifiers.includes(word))) return { hint: TYPING_KEY_HINT };
    return { accelerator: [...held, key.name].join('+') };
  }

  // One recording at a time: a second would leave the first's listener and
  // text behind for good.
  let recording = null;

  function stopRecording(restore) {
    if (!recording) return;
    const { button, keptText, listener } = recording;
    recording = null;
    root.removeEventListener('keydown', listener, true);
    button.classList.remove('recording');
    if (restore) button.textContent = keptText;
  }

  function recordHotkey(button, current, onDone) {
    stopRecording(true);
    const keptText = button.textContent;
    const listener = (e) => {
      // A key aimed into a dialog is the dialog's, whichever came first: the
      // recording ends and the key goes on to the box.
      if (openDialogs.some((dialog) => dialog.overlay.contains(e.target))) {
        stopRecording(true);
        return;
      }
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.key === 'Escape') {
        stopRecording(true);
        return;
      }
      const taken = acceleratorOf(e);
      if (taken === null) return;
      if (taken.hint) {
        button.textContent = taken.hint;
        return;
      }
      const text = taken.accelerator;
      stopRecording(false);
      button.textContent = text;
      if (typeof onDone === 'function') onDone(text);
    };
    recording = { button, keptText, listener };
    button.classList.add('recording');
    button.textContent = 'Press keys…';
    root.addEventListener('keydown', listener, true);
  }

  // ---- sending settings ----

  // After a command found the program gone: the page takes back its own
  // edit with `undo`, says so and draws the state as it was. False for any
  // other rejection.
  function takeBackWhenNotRunning(error, undo) {
    if (error !== pexlor.NOT_RUNNING) return false;
    undo();
    toast(error, true);
    renderAll();
    return true;
  }

  // A refused change stored nothing: the page says why and draws the stored state.
  function refusedChange(error, undo) {
    if (takeBackWhenNotRunning(error, undo)) return;
    showRefusal(error);
    refreshState();
  }

  const orderedWrites = (send, merge = mergePartials) => createOrderedWrites(send, merge);
  const settingsWrites = orderedWrites((partial) => pexlor.updateSettings(partial));

  const sendLive = createThrottle((partial) => {
    settingsWrites.write(partial).catch((error) => showRefusal(error));
  }, LIVE_PERIOD_MS, { merge: mergeArguments });

  function updateSettings(partial) {
    const entries = Object.entries(partial || {});
    const before = entries.map(([key]) => [key, state.settings[key]]);
    for (const [key, value] of entries) state.settings[key] = value;
    // A drag's last live value goes before the change that ends it.
    sendLive.flush();
    settingsWrites.write(partial).catch((error) => refusedChange(error, () => {
      for (const [key, value] of before) state.settings[key] = value;
    }));
    renderAll();
  }

  function pushLive(partial) {
    sendLive(partial);
  }

  // ---- sliders ----

  const percent = (v) => `${round(v * 100)}%`;
  const rounded = (unit) => (v) => `${round(v)}${unit}`;
  const plainValue = (v) => `${v}`;

  // [input id, settings key, when absent, slider -> setting, setting -> slider, label]
  // Offsets count any false value as unset; the rest only a missing or null one.
  function sliderSetting(key, fallback) {
    if (key === 'offsetX' || key === 'offsetY') return state.settings[key] || SettingsDefaults[key];
    const v = state.settings[key];
    return isSet(v) ? v : fallback;
  }

  function renderSliders(table) {
    for (const [id, key, fallback, , toSlider, label] of table) {
      const value = sliderSetting(key, fallback);
      const input = $(id);
      if (input) input.value = String(toSlider(value));
      const span = $(`${id}-value`);
      if (span) span.textContent = label(value);
    }
  }

  function renderSliderLabels(table) {
    for (const [id, key, fallback, , , label] of table) {
      const span = $(`${id}-value`);
      if (span) span.textContent = label(sliderSetting(key, fallback));
    }
  }

  // ---- pictures ----

  function renderRasterToCanvas(raster, canvas, cssW, cssH) {
    canvas.width = raster.width;
    canvas.height = raster.height;
    if (raster.width > 0 && raster.height > 0) {
      const data = raster.data instanceof Uint8ClampedArray ? raster.data : new Uint8ClampedArray(raster.data);
      canvas.getContext('2d').putImageData(new ImageData(data, raster.width, raster.height), 0, 0);
    }
    canvas.style.width = `${Math.max(1, round(cssW))}px`;
    canvas.style.height = `${Math.max(1, round(cssH))}px`;
  }

  // ---- banners ----

  // Fades and slides in once shown (on the next frame), goes at once.
  function showBanner(banner, shown) {
    if (shown) {
      if (banner.hidden) {
        banner.hidden = false;
        requestAnimationFrame(() => { if (!banner.hidden) banner.classList.add('show'); });
      }
    } else {
      banner.classList.remove('show');
      banner.hidden = true;
    }
  }

  // The page outlives the program: once the event stream has dropped and not
  // come back for longer than the browser waits to reconnect it (3 s), the
  // page says the program is not running until the stream is back.
  const STREAM_GONE_MS = 4000;
  const stream = { everOpen: false, gone: false, timer: null };

  function renderProgramGone() {
    $('program-gone-text').textContent = pexlor.NOT_RUNNING;
    showBanner($('program-gone'), stream.gone);
    renderBanner();
  }

  // A stream that comes back is a new one: the program may have missed
  // nothing or have taken the window for closed (or be a new run), so each
  // page tells again what the program forgets with a window.
  function onStreamChanged(open) {
    clearTimeout(stream.timer);
    stream.timer = null;
    if (!open) {
      if (!stream.gone) stream.timer = setTimeout(() => { stream.gone = true; renderProgramGone(); }, STREAM_GONE_MS);
      return;
    }
    const again = stream.everOpen;
    stream.everOpen = true;
    if (stream.gone) {
      stream.gone = false;
      renderProgramGone();
    }
    // The bridge has brought the state back already.
    if (again) eachPage('reconnected');
  }

  function renderBanner() {
    const banner = $('update-banner');
    const downloading = update.status === 'downloading';
    const busy = downloading || update.status === 'downloaded';
    // Nothing can be updated while the program is gone.
    const shown = !stream.gone && (update.available || busy);
    let text;
    if (downloading) text = update.version ? `Updating to Pexlor ${update.version}…` : 'Updating Pexlor…';
    else if (update.status === 'downloaded') text = 'Installing update…';
    else text = update.version ? `Pexlor ${update.version} is available` : 'Update available';
    $('update-text').textContent = text;
    $('update-actions').hidden = busy;
    $('update-progress').hidden = !downloading;
    showBanner(banner, shown);
  }

  function onUpdateAvailable(payload) {
    update.available = true;
    update.version = payload && isSet(payload.version) ? String(payload.version) : null;
    update.status = null;
    renderBanner();
  }

  function onUpdateStatus(payload) {
    const status = payload ? payload.status : undefined;
    update.status = isSet(status) ? status : null;
    if (status === 'downloading') {
      update.received = 0;
      $('update-progress').textContent = 'Downloading…';
    }
    if (status === 'error') {
      const message = payload && typeof payload.message === 'string' && payload.message !== ''
        ? payload.message : 'Update failed. Please try again.';
      toast(message, true);
    }
    if (status === 'up_to_date') update.available = false;
    renderBanner();
  }

  function onUpdateProgress(payload) {
    const chunk = payload && Number(payload.chunkLength);
    if (Number.isFinite(chunk)) update.received += chunk;
    const total = payload ? payload.contentLength : null;
    const line = $('update-progress');
    if (typeof total === 'number' && total > 0) {
      line.textContent = `Downloading… ${Math.min(100, round(update.received / total * 100))}%`;
    } else {
      line.textContent = 'Downloading…';
    }
  }

  function wireBanner() {
    $('update-now').addEventListener('click', () => {
      update.status = 'downloading';
      update.received = 0;
      $('update-progress').textContent = 'Downloading…';
      renderBanner();
      pexlor.update.downloadAndInstall().catch((error) => {
        update.status = null;
        renderBanner();
        showRefusal(error);
      });
    });
    $('update-later').addEventListener('click', () => {
      update.available = false;
      update.status = null;
      renderBanner();
    });
  }

  // ---- state, rendering, views ----

  // Sizes are read before anything is written: a read after the writes would
  // lay the whole page out again at every state change.
  function renderAll() {
    eachPage('measure');
    runStep(() => applyTheme(state.settings.theme));
    eachPage('render');
  }

  // An answer and a frame come in either order: one no newer than what is
  // shown would put an older state back.
  const shown = pexlor.snapshotOrder();

  function applySnapshot(snapshot) {
    if (!isPlainObject(snapshot) || !shown.isNewer(snapshot)) return;
    shown.take(snapshot);
    state.profiles = Array.isArray(snapshot.profiles) ? snapshot.profiles : [];
    state.binds = Array.isArray(snapshot.binds) ? snapshot.binds : [];
    state.settings = isPlainObject(snapshot.settings) ? snapshot.settings : {};
    state.activeProfileId = isSet(snapshot.activeProfileId) ? snapshot.activeProfileId : null;
    state.magnifierActive = snapshot.magnifierActive === true;
    state.cursorError = snapshot.cursorError ? snapshot.cursorError : null;
    if (isSet(snapshot.audio)) state.audio = snapshot.audio;
    else if (isSet(state.settings.audio)) state.audio = state.settings.audio;
    state.audioStatus = snapshot.audioStatus || defaultAudioStatus();
    state.statusMetrics = snapshot.statusMetrics || defaultMetrics();
    renderAll();
  }

  function onStatusMetrics(payload) {
    state.statusMetrics = payload || defaultMetrics();
    eachPage('metricsChanged');
  }

  function onNotice(payload) {
    if (payload && typeof payload.message === 'string' && payload.message !== '') toast(payload.message, true);
  }

  // After a command or a reconnect: a state asked for after this call, so it
  // holds what the command changed.
  function refreshState() {
    return pexlor.getState({ fresh: true }).then(applySnapshot, () => {});
  }

  // Pages scrolled since they were last put back to the top. Only those are
  // looked at on a switch: finding the scroller reads a computed style, and
  // setting its position lays the page out, in the click's own task and then
  // again for the frame, which with a large library blocks the page.
  const scrolledPages = new WeakSet();
  document.addEventListener('scroll', (e) => {
    const page = e.target instanceof Element && e.target.matches('.inspector-body, .page-body')
      ? e.target.closest('ui-page.view') : null;
    if (page) scrolledPages.add(page);
  }, { capture: true, passive: true });

  function switchView(view) {
    stopRecording(true);
    for (const button of document.querySelectorAll('.rail-button[data-view]')) {
      button.classList.toggle('active', button.dataset.view === view);
    }
    let page = null;
    for (const node of document.querySelectorAll('ui-page.view')) {
      const on = node.id === `view-${view}`;
      node.classList.toggle('active', on);
      if (on) page = node;
    }
    if (page && scrolledPages.has(page)) {
      scrolledPages.delete(page);
      const scroller = Array.from(page.querySelectorAll('.inspector-body, .page-body')).find((node) =>
        node.classList.contains('inspector-body') || /(auto|scroll)/.test(getComputedStyle(node).overflowY));
      if (scroller) scroller.scrollTop = 0;
    }
    eachPage('viewChanged', view);
  }

  function wireRail() {
    for (const button of document.querySelectorAll('.rail-button[data-view]')) {
      button.addEventListener('click', () => switchView(button.dataset.view));
    }
    const help = document.querySelector('.rail-button[data-action="help"]');
    const discord = document.querySelector('.rail-button[data-action="discord"]');
    help.addEventListener('click', () => sendHelp(pexlor.openGuide));
    discord.addEventListener('click', () => sendHelp(pexlor.openDiscord));
  }

  // The pages in the order their scripts registered them. A page gives any of:
  // init() once at start, render() on every state change (measure() just
  // before, all pages' measures before any render), viewChanged(view)
  // on every switch of view, metricsChanged(), themeChanged(), reconnected()
  // when the event stream is back after a drop, and loaded() once the first
  // state is in (its promise joins the start's).
  const pages = [];
  let started = false;

  function eachPage(member, ...args) {
    for (const page of pages) {
      if (typeof page[member] === 'function') runStep(() => page[member](...args));
    }
  }

  function init() {
    if (started) return;
    started = true;
    if (root.UI && typeof root.UI.upgradeAll === 'function') root.UI.upgradeAll();
    wireRail();
    applyTheme(state.settings.theme);
    pexlor.onStateChanged(applySnapshot);
    pexlor.onStatusMetrics(onStatusMetrics);
    pexlor.onNotice(onNotice);
    pexlor.onUpdateAvailable(onUpdateAvailable);
    pexlor.onUpdateStatus(onUpdateStatus);
    pexlor.onUpdateProgress(onUpdateProgress);
    pexlor.onStreamChanged(onStreamChanged);
    wireBanner();
    root.addEventListener('blur', () => stopRecording(true));
    eachPage('init');
    return pexlor.getState().then((snapshot) => {
      applySnapshot(snapshot);
      return Promise.all(pages.filter((page) => typeof page.loaded === 'function').map((page) => page.loaded()));
    }, () => {});
  }

  const App = {
    registerPage(page) { pages.push(page); },
    init,
    get state() { return state; },
    get activeProfile() { return activeProfile(); },
    LIVE_PERIOD_MS,
    switchView,
    updateSettings,
    takeBackWhenNotRunning,
    rejectionText,
    showRefusal,
    pushLive,
    orderedWrites,
    createThrottle,
    refreshState,
    renderAll,
    runStep,
    rebuildWhenChanged,
    promptText,
    confirmText,
    alertText,
    holdDialog,
    dialogFrame,
    dialogButton,
    dialogMessage,
    dialogActions,
    toast,
    recordHotkey,
    acceleratorOf,
    settingNumber,
    defaultValues,
    colourInputValue,
    hotkeyText,
    isLightTheme,
    themeWord,
    percent,
    rounded,
    plainValue,
    renderSliders,
    renderSliderLabels,
    renderRasterToCanvas,
    ...Composition,
    statusSettings: (section = state.settings.status) => StatusModel.statusSettings(section),
    statusModel: (status, profile) => StatusModel.statusModel(status, profile, state),
    statusCompactValue: StatusModel.statusCompactValue,
  };

  root.App = App;

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', () => init());
  else init();
})(typeof globalThis !== 'undefined' ? globalThis : this);
