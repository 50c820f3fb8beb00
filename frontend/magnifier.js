// Magnifier: the lens page, with a checkerboard stage that shows what the
// lens would enlarge where it sits. The lens placement touches no document, so
// under Node (module.exports) the file gives just that.
(function (root) {
  'use strict';

  const { clamp, isPlainObject } = root.Values || (typeof require === 'function' ? require('./shared/values.js') : null);

  // The lens box and its background on a stage that shows the scene image
  // with a cover fit, so that the point under the lens centre stays under it.
  function lensPlacement(o) {
    const zoom = Math.max(1, o.zoom);
    const side = Math.max(1, o.size);
    const width = Math.min(side, o.stageWidth);
    const height = Math.min(side, o.stageHeight);
    const fromPointer = o.follow && o.pointer;
    const cx = clamp(fromPointer ? o.pointer.x : o.posX * o.stageWidth, width / 2, o.stageWidth - width / 2);
    const cy = clamp(fromPointer ? o.pointer.y : o.posY * o.stageHeight, height / 2, o.stageHeight - height / 2);
    const scale = Math.max(o.stageWidth / o.imageWidth, o.stageHeight / o.imageHeight);
    const shownWidth = o.imageWidth * scale;
    const shownHeight = o.imageHeight * scale;
    const offsetX = (o.stageWidth - shownWidth) / 2;
    const offsetY = (o.stageHeight - shownHeight) / 2;
    return {
      left: cx - width / 2,
      top: cy - height / 2,
      width,
      height,
      backgroundWidth: shownWidth * zoom,
      backgroundHeight: shownHeight * zoom,
      backgroundX: width / 2 - (cx - offsetX) * zoom,
      backgroundY: height / 2 - (cy - offsetY) * zoom,
    };
  }

  if (typeof module === 'object' && module && module.exports && typeof document === 'undefined') {
    module.exports = Object.freeze({ lensPlacement });
    return;
  }

  const App = root.App;
  const pexlor = root.pexlor;
  const $ = (id) => document.getElementById(id);
  const state = App.state;
  const {
    round, runStep, settingNumber, colourInputValue, renderSliders, renderSliderLabels, percent, rounded, pushLive,
    updateSettings,
  } = App;
  const DEFAULTS = root.SettingsDefaults;
  // The store's shape words, the default first: a word it does not list draws as the default.
  const SHAPES = root.SettingWords.magnifierShape;

  // Gives a lens (this page's or the Home tile's) the shape `word` draws as:
  // the default is the lens's own look, each other word has its class.
  function shapeLens(lens, word) {
    const shape = SHAPES.includes(word) ? word : SHAPES[0];
    for (const other of SHAPES.slice(1)) lens.classList.toggle(other, other === shape);
    return shape;
  }

  // ---- magnifier page ----

  const AUTO_SOURCE = 'auto:focused';
  const SOURCE_TIPS = {
    auto: 'Auto captures whichever window is focused when you press the magnifier hotkey. Pick a specific window '
      + 'instead to pin one. Window capture excludes the overlay, so the lens won\'t capture itself.',
    window: 'Captures the selected window. Use your game window, and make sure it is visible '
      + '(fullscreen/borderless works best).',
  };

  const MAGNIFIER_SLIDERS = [
    ['magnifier-zoom', 'magnifierZoom', DEFAULTS.magnifierZoom, (v) => v, (v) => v, (v) => `${Number(v).toFixed(1)}×`],
    ['magnifier-size', 'magnifierSize', DEFAULTS.magnifierSize, (v) => v, (v) => v, rounded(' px')],
    ['magnifier-pos-x', 'magnifierPosX', DEFAULTS.magnifierPosX, (v) => v / 100, (v) => round(v * 100), percent],
    ['magnifier-pos-y', 'magnifierPosY', DEFAULTS.magnifierPosY, (v) => v / 100, (v) => round(v * 100), percent],
  ];

  const MAGNIFIER_RESET = ['magnifierZoom', 'magnifierSize', 'magnifierPosX', 'magnifierPosY',
    'magnifierFollowCursor', 'magnifierShape', 'magnifierShowRing', 'magnifierRingColor', 'magnifierSourceId',
    'magnifierSourceName'];

  const magnifier = { image: null, pointer: null, placeRequest: null, sceneRequest: null, listing: 0 };

  // Runs `fn` once on the next animation frame however often it is asked.
  function onNextFrame(slot, fn) {
    if (magnifier[slot] !== null) return;
    magnifier[slot] = requestAnimationFrame(() => {
      magnifier[slot] = null;
      runStep(fn);
    });
  }

  function renderSourceTip() {
    const value = $('magnifier-source').value;
    const tip = $('magnifier-source-tip');
    const text = !value || value === AUTO_SOURCE ? SOURCE_TIPS.auto : SOURCE_TIPS.window;
    tip.setAttribute('tip', text);
    tip.dataset.tooltip = text;
  }

  // A later listing wins over one still on its way.
  function fillMagnifierSources() {
    const ticket = ++magnifier.listing;
    return pexlor.listMagnifierSources().then((list) => list, () => []).then((list) => {
      if (ticket !== magnifier.listing) return;
      const stored = state.settings.magnifierSourceId;
      const current = typeof stored === 'string' && stored !== '' ? stored : AUTO_SOURCE;
      const select = $('magnifier-source');
      const options = [new Option('Auto', AUTO_SOURCE)];
      for (const source of Array.isArray(list) ? list : []) {
        if (!isPlainObject(source) || typeof source.id !== 'string') continue;
        const option = document.createElement('option');
        option.value = source.id;
        option.textContent = typeof source.name === 'string' ? source.name : source.id;
        options.push(option);
      }
      select.replaceChildren(...options);
      select.value = current;
      if (select.value !== current) select.value = AUTO_SOURCE;
      renderSourceTip();
    });
  }

  function chooseSource() {
    const select = $('magnifier-source');
    const auto = !select.value || select.value === AUTO_SOURCE;
    const option = select.selectedOptions[0];
    updateSettings({ magnifierSourceId: select.value || AUTO_SOURCE, magnifierSourceName: auto || !option ? '' : option.textContent });
    renderSourceTip();
  }

  function themeColour(name, fallback) {
    const value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
    return value || fallback;
  }

  // The checkerboard scene, 1:1 with the stage, as a PNG the stage and the
  // lens both show.
  function regenerateMagnifierScene() {
    const sceneNode = $('magnifier-scene');
    const box = sceneNode.getBoundingClientRect();
    if (!(box.width > 0 && box.height > 0)) return;
    const w = Math.max(2, round(box.width));
    const h = Math.max(2, round(box.height));
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = themeColour('--check-base', '#1b1d20');
    ctx.fillRect(0, 0, w, h);
    ctx.fillStyle = themeColour('--check-cell', '#24262a');
    for (let row = 0; row * 10 < h; row++) {
      for (let col = row % 2; col * 10 < w; col += 2) ctx.fillRect(col * 10, row * 10, 10, 10);
    }
    const url = canvas.toDataURL('image/png');
    const image = new Image();
    magnifier.image = image;
    image.addEventListener('load', () => { if (magnifier.image === image) runStep(placeMagnifierLens); });
    image.src = url;
    sceneNode.style.backgroundImage = `url("${url}")`;
    $('magnifier-lens').style.backgroundImage = `url("${url}")`;
  }

  function placeMagnifierLens() {
    const box = $('magnifier-scene').getBoundingClientRect();
    const image = magnifier.image;
    if (!(box.width > 0 && box.height > 0) || !image || !image.complete || !(image.naturalWidth > 0)) return;
    const p = lensPlacement({
      stageWidth: box.width,
      stageHeight: box.height,
      imageWidth: image.naturalWidth,
      imageHeight: image.naturalHeight,
      zoom: settingNumber('magnifierZoom', DEFAULTS.magnifierZoom),
      size: settingNumber('magnifierSize', DEFAULTS.magnifierSize),
      posX: settingNumber('magnifierPosX', DEFAULTS.magnifierPosX),
      posY: settingNumber('magnifierPosY', DEFAULTS.magnifierPosY),
      follow: state.settings.magnifierFollowCursor === true,
      pointer: magnifier.pointer,
    });
    const style = $('magnifier-lens').style;
    style.left = `${p.left}px`;
    style.top = `${p.top}px`;
    style.width = `${p.width}px`;
    style.height = `${p.height}px`;
    style.backgroundSize = `${p.backgroundWidth}px ${p.backgroundHeight}px`;
    style.backgroundPosition = `${p.backgroundX}px ${p.backgroundY}px`;
  }

  function renderRingColour() {
    const colour = colourInputValue(state.settings.magnifierRingColor, DEFAULTS.magnifierRingColor);
    $('magnifier-lens').style.setProperty('--lens-ring', colour);
    const picker = $('magnifier-ring-color');
    if (picker.value !== colour) picker.value = colour;
  }

  function renderMagnifierPage() {
    const s = state.settings;
    const following = s.magnifierFollowCursor === true;
    const ring = typeof s.magnifierShowRing === 'boolean' ? s.magnifierShowRing : DEFAULTS.magnifierShowRing;
    renderSliders(MAGNIFIER_SLIDERS);
    $('magnifier-follow-cursor').checked = following;
    const lens = $('magnifier-lens');
    $('magnifier-shape').value = shapeLens(lens, s.magnifierShape);
    $('magnifier-show-ring').checked = ring;
    for (const id of ['magnifier-pos-x', 'magnifier-pos-y']) {
      $(id).disabled = following;
      $(id).closest('.field').classList.toggle('is-disabled', following);
    }
    lens.classList.toggle('no-ring', !ring);
    $('magnifier-ring-color').disabled = !ring;
    $('magnifier-ring-color-default').disabled = !ring;
    renderRingColour();
    placeMagnifierLens();
  }

  function showMagnifierPage() {
    regenerateMagnifierScene();
    placeMagnifierLens();
  }

  function wireMagnifierPage() {
    for (const [id, key, , toSetting] of MAGNIFIER_SLIDERS) {
      $(id).addEventListener('input', (e) => {
        state.settings[key] = toSetting(Number(e.target.value));
        renderSliderLabels(MAGNIFIER_SLIDERS);
        onNextFrame('placeRequest', placeMagnifierLens);
        pushLive({ [key]: state.settings[key] });
      });
    }
    $('magnifier-source').addEventListener('change', chooseSource);
    $('magnifier-source-refresh').addEventListener('click', () => { fillMagnifierSources(); });
    $('magnifier-follow-cursor').addEventListener('change', (e) => updateSettings({ magnifierFollowCursor: e.target.checked }));
    $('magnifier-shape').addEventListener('change', (e) => updateSettings({ magnifierShape: e.target.value }));
    $('magnifier-show-ring').addEventListener('change', (e) => updateSettings({ magnifierShowRing: e.target.checked }));
    $('magnifier-ring-color').addEventListener('input', (e) => {
      state.settings.magnifierRingColor = e.target.value;
      renderRingColour();
    });
    $('magnifier-ring-color').addEventListener('change', (e) => updateSettings({ magnifierRingColor: e.target.value }));
    $('magnifier-ring-color-default').addEventListener('click', () => updateSettings({ magnifierRingColor: DEFAULTS.magnifierRingColor }));
    $('magnifier-reset').addEventListener('click', () => {
      updateSettings(App.defaultValues(MAGNIFIER_RESET));
      fillMagnifierSources();
    });
    const sceneNode = $('magnifier-scene');
    const track = (e) => {
      const box = sceneNode.getBoundingClientRect();
      magnifier.pointer = { x: e.clientX - box.left, y: e.clientY - box.top };
      if (state.settings.magnifierFollowCursor === true) onNextFrame('placeRequest', placeMagnifierLens);
    };
    sceneNode.addEventListener('mousemove', track);
    sceneNode.addEventListener('pointerdown', track);
    // The final picture is the same, so a drag of the window edge encodes
    // once per frame.
    root.addEventListener('resize', () => {
      if ($('view-magnifier').classList.contains('active')) onNextFrame('sceneRequest', showMagnifierPage);
    });
  }

  root.Magnifier = Object.freeze({ lensPlacement, shapeLens });
  App.registerPage({
    init: wireMagnifierPage,
    render: renderMagnifierPage,
    viewChanged(view) { if (view === 'magnifier') showMagnifierPage(); },
    // The scene is a picture in the theme's checks: a new theme paints it again.
    themeChanged() { if ($('view-magnifier').classList.contains('active')) onNextFrame('sceneRequest', showMagnifierPage); },
    // A rejected first load leaves the source list to its refresh button.
    loaded: fillMagnifierSources,
  });
})(typeof globalThis !== 'undefined' ? globalThis : this);
