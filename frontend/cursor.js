// Cursor: the custom pointer's editor. It only writes the `cursor` section of
// the settings; the native side builds and applies the pointer whenever that
// section changes. A drawing started here becomes the pointer's art when the
// Draw page saves it.
(function (root) {
  'use strict';

  const $ = (id) => document.getElementById(id);
  const PREVIEW_CACHE_LIMIT = 48;
  const METRICS_FRESH_MS = 60000;
  const FALLBACK_POINTER_SIZE = 32;
  const NEW_DRAWING_SIDE = 64;
  const COLOUR = /^#[0-9a-fA-F]{6}$/;

  const DEFAULTS = root.SettingsDefaults.cursor;
  const BOUNDS = root.SettingBounds;

  const { clamp, isPlainObject: isObject } = root.Values;
  const numberOr = (v, fallback) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
  const booleanOr = (v, fallback) => (typeof v === 'boolean' ? v : fallback);
  // A cursor setting held to the store's bounds, in the setting's own unit.
  const held = (key, v) => clamp(numberOr(v, DEFAULTS[key]), BOUNDS[`cursor.${key}`].min, BOUNDS[`cursor.${key}`].max);

  // Keys the page does not know are kept as they are.
  function clampCursor(cursor) {
    const c = Object.assign({}, DEFAULTS, cursor);
    c.enabled = booleanOr(c.enabled, DEFAULTS.enabled);
    c.source = c.source === 'profile' ? 'profile' : DEFAULTS.source;
    if (typeof c.preset !== 'string') c.preset = DEFAULTS.preset;
    if (typeof c.profileId !== 'string') c.profileId = DEFAULTS.profileId;
    c.size = Math.round(held('size', c.size));
    c.hotspotX = held('hotspotX', c.hotspotX);
    c.hotspotY = held('hotspotY', c.hotspotY);
    c.opacity = held('opacity', c.opacity);
    c.outline = booleanOr(c.outline, DEFAULTS.outline);
    if (typeof c.outlineColor !== 'string' || !COLOUR.test(c.outlineColor)) c.outlineColor = DEFAULTS.outlineColor;
    return c;
  }

  function appState() {
    return root.App.state;
  }

  // The clamped section, also written back so the page state holds all of it.
  function effective() {
    const state = appState();
    const stored = isObject(state.settings.cursor) ? state.settings.cursor : {};
    const cursor = clampCursor(stored);
    state.settings.cursor = cursor;
    return cursor;
  }

  function apply(change) {
    const cursor = clampCursor(Object.assign(effective(), change));
    root.App.updateSettings({ cursor });  // which stores it in the page state
  }

  function preview(change) {
    appState().settings.cursor = clampCursor(Object.assign(effective(), change));
    renderLabels();
    schedulePreview();
  }

  // ---- presets and metrics ----

  let presets = null;
  let presetById = new Map();
  let presetsLoading = false;

  function resolvedPreset(id) {
    if (!presets || presets.length === 0) return null;
    return presetById.get(id) || presets[0];
  }

  function loadPresets() {
    if (presets || presetsLoading) return;
    presetsLoading = true;
    root.pexlor.cursor.presets().then((answer) => {
      presetsLoading = false;
      if (Array.isArray(answer)) {
        presets = answer.filter(isObject);
        presetById = new Map(presets.map((p) => [p.id, p]));
        renderPresetGrid();
        refreshPreview();
        hookHome();
        return;
      }
      if (isObject(answer) && answer.error !== undefined && answer.error !== null) {
        root.App.toast(String(answer.error), true);
      }
    }, () => {
      presetsLoading = false;
      root.App.toast('Could not load cursor presets', true);
    });
  }

  function hookHome() {
    const home = root.Home;
    if (home && typeof home.render === 'function') home.render();
  }

  let metrics = null;
  let metricsAt = 0;
  let metricsLoad = null;

  function pointerSize() {
    return metrics ? metrics.windowsSize : FALLBACK_POINTER_SIZE;
  }

  function loadMetrics(force) {
    if (metricsLoad) return metricsLoad;
    if (!force && metrics && Date.now() - metricsAt < METRICS_FRESH_MS) return Promise.resolve(metrics);
    metricsLoad = root.pexlor.cursor.metrics().then((answer) => {
      const size = isObject(answer) ? answer.windowsSize : 0;
      if (isObject(answer) && (answer.error === undefined || answer.error === null)
          && typeof size === 'number' && Number.isFinite(size) && size > 0) {
        metrics = answer;
        metricsAt = Date.now();
      }
    }, () => {}).then(() => {
      metricsLoad = null;
      renderLabels();
      refreshPreview();
      return metrics;
    });
    return metricsLoad;
  }

  // ---- profiles and their pictures ----

  const previews = new Map();
  const scratch = typeof document !== 'undefined' ? document.createElement('canvas') : null;

  const isAnimated = (p) => Boolean(p && isObject(p.animation) && Array.isArray(p.animation.frames)
    && p.animation.frames.length > 1);

  function profiles() {
    const list = appState().profiles;
    return Array.isArray(list) ? list : [];
  }

  function findProfile(id) {
    if (typeof id !== 'string' || id === '') return null;
    return profiles().find((p) => p && p.id === id) || null;
  }

  function profilePicture(profile) {
    const key = `${profile.id}:${profile.updatedAt === undefined || profile.updatedAt === null ? 0 : profile.updatedAt}`
      + `:${profile.width}x${profile.height}`;
    if (previews.has(key)) return previews.get(key);
    let url = '';
    const raster = root.App.profileToRaster(profile);
    if (raster) {
      scratch.width = raster.width;
      scratch.height = raster.height;
      const data = raster.data instanceof Uint8ClampedArray ? raster.data : new Uint8ClampedArray(raster.data);
      scratch.getContext('2d').putImageData(new ImageData(data, raster.width, raster.height), 0, 0);
      url = scratch.toDataURL('image/png');
    }
    if (previews.size >= PREVIEW_CACHE_LIMIT) previews.delete(previews.keys().next().value);
    previews.set(key, url);
    return url;
  }

  // { url, animated } of what the pointer shows now.
  function currentArt(cursor) {
    if (cursor.source === 'profile') {
      const profile = findProfile(cursor.profileId);
      if (!profile) return { url: '', animated: false };
      return { url: profilePicture(profile), animated: isAnimated(profile) };
    }
    const preset = resolvedPreset(cursor.preset);
    if (!preset) return { url: '', animated: false };
    const url = typeof preset.rawDataUrl === 'string' && preset.rawDataUrl !== '' ? preset.rawDataUrl
      : typeof preset.dataUrl === 'string' ? preset.dataUrl : '';
    return { url, animated: false };
  }

  // ---- rendering ----

  const percent = (v) => `${Math.round(v * 100)}%`;

  function renderLabels() {
    const c = effective();
    $('cursor-opacity-value').textContent = percent(c.opacity);
    $('cursor-hotspot-x-value').textContent = percent(c.hotspotX);
    $('cursor-hotspot-y-value').textContent = percent(c.hotspotY);
    $('cursor-size-badge').textContent = `${pointerSize()} px`;
  }

  function renderControls(c) {
    const on = c.enabled;
    $('cursor-switch').classList.toggle('on', on);
    $('cursor-switch-row').setAttribute('aria-checked', String(on));
    $('cursor-opacity').value = String(Math.round(c.opacity * 100));
    $('cursor-outline').checked = c.outline;
    $('cursor-outline-color').value = c.outlineColor.toLowerCase();
    $('cursor-outline-color').disabled = !c.outline;
    $('cursor-hotspot-x').value = String(Math.round(c.hotspotX * 100));
    $('cursor-hotspot-y').value = String(Math.round(c.hotspotY * 100));
    const hotkey = appState().settings.hotkeyCursor;
    $('cursor-hotkey').textContent = typeof hotkey === 'string' && hotkey !== '' ? hotkey : 'Not set';
  }

  function renderLibrarySelect(c) {
    const select = $('cursor-library');
    root.App.rebuildWhenChanged(select, profiles().slice(), () => {
      const wanted = [['', 'Choose one of your designs…']];
      for (const p of profiles()) {
        if (!p || typeof p.id !== 'string') continue;
        wanted.push([p.id, `${p.name === undefined || p.name === null ? '' : String(p.name)}${isAnimated(p) ? ' (animated)' : ''}`]);
      }
      // The options are changed where they differ: a select lists its
      // options again for each one put in or taken out, and a large library
      // changes a profile far more often than its names.
      const { options } = select;
      while (options.length > wanted.length) options[options.length - 1].remove();
      wanted.forEach(([value, text], i) => {
        const option = options[i] || select.appendChild(document.createElement('option'));
        if (option.getAttribute('value') !== value) option.value = value;
        if (option.textContent !== text) option.textContent = text;
      });
      return null;
    });
    const chosen = c.source === 'profile' && findProfile(c.profileId) ? c.profileId : '';
    select.value = chosen;
  }

  function renderPresetGrid() {
    const grid = $('cursor-presets');
    if (!presets) {
      root.App.rebuildWhenChanged(grid, [null, null], () => ['Loading presets…']);
      return;
    }
    const c = effective();
    const chosen = c.source === 'preset' ? c.preset : null;
    root.App.rebuildWhenChanged(grid, [presets, chosen], () => presets.map((p) => {
      const label = typeof p.name === 'string' && p.name !== '' ? p.name : String(p.id);
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'cursor-preset';
      button.dataset.preset = String(p.id);
      button.title = label;
      const active = c.source === 'preset' && c.preset === p.id;
      button.classList.toggle('active', active);
      button.setAttribute('aria-pressed', String(active));
      const image = document.createElement('img');
      image.alt = '';
      const url = typeof p.dataUrl === 'string' && p.dataUrl !== '' ? p.dataUrl : p.rawDataUrl;
      if (typeof url === 'string' && url !== '') image.src = url;
      const name = document.createElement('span');
      name.textContent = label;
      button.append(image, name);
      button.addEventListener('click', () => {
        const x = numberOr(p.defaultHotspotX, 0.5);
        const y = numberOr(p.defaultHotspotY, 0.5);
        apply({ source: 'preset', preset: p.id, hotspotX: x, hotspotY: y });
      });
      return button;
    }));
  }

  function renderError() {
    const box = $('cursor-error');
    const error = appState().cursorError;
    const text = error === undefined || error === null || error === '' ? '' : String(error);
    box.textContent = text;
    box.hidden = text === '';
  }

  function renderActions(c) {
    const edit = $('cursor-edit');
    const copy = $('cursor-copy');
    if (c.source === 'profile') {
      const profile = findProfile(c.profileId);
      copy.hidden = true;
      if (!profile) {
        edit.disabled = true;
        edit.title = 'The selected design no longer exists';
      } else if (isAnimated(profile)) {
        edit.disabled = true;
        edit.title = 'Animated cursor art is import-only; draw a new static cursor';
      } else {
        edit.disabled = false;
        edit.title = 'Edit this design in Draw';
      }
      return;
    }
    edit.disabled = true;
    edit.title = 'Pick one of your designs to edit';
    copy.hidden = false;
  }

  function previewScale(size) {
    return Math.max(1, Math.min(4, Math.floor(280 / size)));
  }

  function refreshPreview() {
    const c = effective();
    const size = pointerSize();
    const side = size * previewScale(size);
    const box = $('cursor-preview-box');
    box.style.width = `${side}px`;
    box.style.height = `${side}px`;
    const art = currentArt(c);
    const image = $('cursor-preview-art');
    if (art.url === '') {
      image.removeAttribute('src');
      image.hidden = true;
    } else {
      if (image.getAttribute('src') !== art.url) image.src = art.url;
      image.hidden = false;
    }
    image.style.opacity = String(c.opacity);
    const o = c.outlineColor;
    image.style.filter = c.outline
      ? `drop-shadow(1px 0 0 ${o}) drop-shadow(-1px 0 0 ${o}) drop-shadow(0 1px 0 ${o}) drop-shadow(0 -1px 0 ${o})`
      : 'none';
    const marker = $('cursor-hotspot');
    marker.style.left = `${c.hotspotX * 100}%`;
    marker.style.top = `${c.hotspotY * 100}%`;
    $('cursor-animated-badge').hidden = !art.animated;
    renderLabels();
    renderError();
    renderActions(c);
  }

  // Slider drags redraw at most once per animation frame; labels at once.
  let previewFrame = 0;
  function schedulePreview() {
    if (previewFrame) return;
    previewFrame = requestAnimationFrame(() => {
      previewFrame = 0;
      refreshPreview();
    });
  }

  function refresh() {
    const c = effective();
    renderControls(c);
    renderLabels();
    renderLibrarySelect(c);
    renderPresetGrid();
    if (!presets) loadPresets();
    loadMetrics(false);
    refreshPreview();
  }

  function thumbnail() {
    const c = effective();
    const art = currentArt(c);
    return {
      url: art.url,
      opacity: c.opacity,
      outline: c.outline,
      outlineColor: c.outlineColor,
      animated: art.animated,
      enabled: c.enabled,
    };
  }

  // ---- the Draw page ----

  let pendingDrawing = false;

  function setChip(shown) {
    const chip = $('draw-cursor-chip');
    if (chip) chip.hidden = !shown;
  }

  function clearPending() {
    pendingDrawing = false;
    setChip(false);
  }

  function onDrawSaved(profile) {
    if (!pendingDrawing || !profile || typeof profile.id !== 'string' || profile.id === '') return;
    clearPending();
    apply({ source: 'profile', profileId: profile.id, enabled: true, hotspotX: 0.5, hotspotY: 0.5 });
    root.App.toast('Cursor design applied');
  }

  function onDrawReset() {
    clearPending();
  }

  function onViewChanged(name) {
    if (name !== 'draw') clearPending();
    if (name === 'cursor') loadMetrics(true);
  }

  // ---- buttons ----

  const hasError = (answer) => isObject(answer) && answer.error !== undefined && answer.error !== null;

  // The import answers the new profile even when the pointer could not be
  // applied; the reloaded state says whether it was.
  async function importImage() {
    const App = root.App;
    let answer;
    try {
      answer = await root.pexlor.cursor.importImage();
    } catch (error) {
      App.showRefusal(error, 'Could not import the cursor');
      return;
    }
    if (answer === null || answer === undefined) return;
    if (hasError(answer)) {
      App.toast(String(answer.error), true);
      return;
    }
    await App.refreshState();
    const error = appState().cursorError;
    const cursor = appState().settings.cursor;
    if (error !== undefined && error !== null && error !== '') App.toast(String(error), true);
    else if (!isObject(cursor) || cursor.enabled !== true) App.toast('The cursor was imported but could not be applied', true);
    else App.toast('Cursor imported and applied');
  }

  function drawNew() {
    pendingDrawing = true;
    setChip(true);
    root.Draw.loadRaster(root.Raster.createRaster(NEW_DRAWING_SIDE, NEW_DRAWING_SIDE), 'New cursor');
    root.App.switchView('draw');
    root.App.toast('Draw your cursor, then Save. It will be applied automatically.');
  }

  function editInDraw() {
    const c = effective();
    const profile = c.source === 'profile' ? findProfile(c.profileId) : null;
    if (!profile) return;
    if (isAnimated(profile)) {
      root.App.toast('Animated cursor art is import-only; draw a new static cursor instead.', true);
      return;
    }
    root.Draw.loadProfile(profile);
    root.App.switchView('draw');
  }

  async function editCopy() {
    const c = effective();
    if (c.source !== 'preset' || c.preset === '') return;
    const App = root.App;
    let answer;
    try {
      answer = await root.pexlor.cursor.presetToProfile(c.preset);
    } catch (error) {
      App.showRefusal(error, 'Could not create an editable cursor');
      return;
    }
    if (answer === null || answer === undefined) return;
    if (hasError(answer)) {
      App.toast(String(answer.error), true);
      return;
    }
    clearPending();
    await App.refreshState();
    root.Draw.loadProfile(answer);
    App.switchView('draw');
  }

  async function restore() {
    const App = root.App;
    let answer;
    try {
      answer = await root.pexlor.cursor.restore();
    } catch (error) {
      App.showRefusal(error, 'Could not restore the default cursor');
      return;
    }
    if (hasError(answer)) App.toast(String(answer.error), true);
    else App.toast('Default cursor restored');
    await App.refreshState();
  }

  // ---- start-up ----

  function sliderValue(id) {
    return Number($(id).value) / 100;
  }

  function wire() {
    const row = $('cursor-switch-row');
    const toggle = () => apply({ enabled: !effective().enabled });
    row.addEventListener('click', toggle);
    row.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        toggle();
      }
    });

    const opacity = $('cursor-opacity');
    opacity.addEventListener('input', () => preview({ opacity: sliderValue('cursor-opacity') }));
    opacity.addEventListener('change', () => apply({ opacity: sliderValue('cursor-opacity') }));

    $('cursor-outline').addEventListener('change', (e) => apply({ outline: e.target.checked }));
    const colour = $('cursor-outline-color');
    colour.addEventListener('input', () => preview({ outlineColor: colour.value }));
    colour.addEventListener('change', () => apply({ outlineColor: colour.value }));
    $('cursor-outline-default').addEventListener('click', () => apply({ outlineColor: DEFAULTS.outlineColor }));

    const hotspot = () => ({ hotspotX: sliderValue('cursor-hotspot-x'), hotspotY: sliderValue('cursor-hotspot-y') });
    for (const id of ['cursor-hotspot-x', 'cursor-hotspot-y']) {
      $(id).addEventListener('input', () => preview(hotspot()));
      $(id).addEventListener('change', () => apply(hotspot()));
    }

    // Measured on the drawing area inside the border, by whole pixels: the
    // first pixel is the edge 0 and the last the edge 1, as for the pointer.
    $('cursor-preview-box').addEventListener('click', (e) => {
      const box = e.currentTarget;
      const rect = box.getBoundingClientRect();
      const width = box.clientWidth;
      const height = box.clientHeight;
      if (!(width > 0) || !(height > 0)) return;
      const x = Math.floor(e.clientX - rect.left - box.clientLeft);
      const y = Math.floor(e.clientY - rect.top - box.clientTop);
      apply({ hotspotX: x / Math.max(1, width - 1), hotspotY: y / Math.max(1, height - 1) });
    });

    $('cursor-library').addEventListener('change', (e) => {
      const id = e.target.value;
      if (id === '') apply({ source: 'preset', profileId: '' });
      else apply({ source: 'profile', profileId: id, hotspotX: 0.5, hotspotY: 0.5 });
    });

    $('cursor-import').addEventListener('click', importImage);
    $('cursor-draw-new').addEventListener('click', drawNew);
    $('cursor-edit').addEventListener('click', editInDraw);
    $('cursor-copy').addEventListener('click', editCopy);
    $('cursor-restore').addEventListener('click', restore);
  }

  root.Cursor = Object.freeze({ refresh, refreshPreview, thumbnail, onDrawSaved, onDrawReset });
  root.App.registerPage({
    init: wire,
    render: refresh,
    viewChanged(view) {
      onViewChanged(view);
      if (view === 'cursor') refreshPreview();
    },
  });
})(typeof globalThis !== 'undefined' ? globalThis : this);
