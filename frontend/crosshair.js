// Crosshair: the page that scales, thickens, tints, outlines and offsets the
// active crosshair over a live preview, with the dynamic ring below it.
(function (root) {
  'use strict';

  const App = root.App;
  const pexlor = root.pexlor;
  const $ = (id) => document.getElementById(id);
  const state = App.state;
  const activeProfile = () => App.activeProfile;
  const DEFAULTS = root.SettingsDefaults;
  const {
    round, composeCrosshair, createThrottle, LIVE_PERIOD_MS, runStep, settingNumber, colourInputValue,
    hotkeyText, renderRasterToCanvas, renderSliders, renderSliderLabels, percent, rounded, plainValue, pushLive,
    updateSettings, takeBackWhenNotRunning,
  } = App;

  // ---- crosshair drawing ----

  // One render-all composes the same crosshair for the preview and the Home
  // tile; the last result is kept while everything it was made from is equal.
  let lastComposed = { key: null, result: null };

  function compositionKey(profile) {
    const s = state.settings;
    return [profile.pixels, profile.width, profile.height, Boolean(profile.animation),
      s.thickness, s.colorMask, s.outline, s.outlineColor, s.gap];
  }

  function buildCrosshairRaster(profile) {
    if (!profile) return null;
    const key = compositionKey(profile);
    const last = lastComposed.key;
    if (last && key.every((v, i) => v === last[i])) return lastComposed.result;
    const result = composeCrosshair(profile, state.settings);
    lastComposed = { key, result };
    return result;
  }

  const PREVIEW_MAX_CSS = 800;

  function renderPreview() {
    const canvas = $('crosshair-canvas');
    if (!canvas) return;
    const composed = buildCrosshairRaster(activeProfile());
    if (!composed || composed.raster.width <= 0 || composed.raster.height <= 0) {
      canvas.width = 1;
      canvas.height = 1;
      canvas.style.width = '0px';
      canvas.style.height = '0px';
      canvas.style.transform = '';
      return;
    }
    const { raster, aim } = composed;
    const pixel = settingNumber('scale', DEFAULTS.scale) / 100;
    const w = Math.min(PREVIEW_MAX_CSS, raster.width * pixel);
    const h = Math.min(PREVIEW_MAX_CSS, raster.height * pixel);
    renderRasterToCanvas(raster, canvas, w, h);
    const dx = -(aim.x - raster.width / 2) * w / raster.width;
    const dy = -(aim.y - raster.height / 2) * h / raster.height;
    canvas.style.transform = `translate(${dx.toFixed(2)}px, ${dy.toFixed(2)}px)`;
  }

  const previewThrottle = createThrottle(() => runStep(renderPreview), LIVE_PERIOD_MS);

  // ---- crosshair controls ----

  // [input id, settings key, when absent, slider -> setting, setting -> slider, label, redraws the preview]
  const CROSSHAIR_SLIDERS = [
    ['scale', 'scale', DEFAULTS.scale, (v) => v, (v) => v, (v) => `${v}%`, true],
    ['thickness', 'thickness', DEFAULTS.thickness, (v) => v, (v) => v, plainValue, true],
    ['gap', 'gap', DEFAULTS.gap, (v) => v, (v) => v, plainValue, true],
    ['offset-x', 'offsetX', DEFAULTS.offsetX, (v) => v, (v) => v, plainValue, false],
    ['offset-y', 'offsetY', DEFAULTS.offsetY, (v) => v, (v) => v, plainValue, false],
    ['opacity', 'opacity', DEFAULTS.opacity, (v) => v / 100, (v) => round(v * 100), percent, false],
  ];

  const DYNAMIC_SLIDERS = [
    ['dynamic-base', 'dynamicBaseRadius', DEFAULTS.dynamicBaseRadius, (v) => v, (v) => v, rounded(' px')],
    ['dynamic-max', 'dynamicMaxRadius', DEFAULTS.dynamicMaxRadius, (v) => v, (v) => v, rounded(' px')],
    ['dynamic-expand', 'dynamicExpandSpeed', DEFAULTS.dynamicExpandSpeed, (v) => v, (v) => v, rounded(' px/s')],
    ['dynamic-recover', 'dynamicRecoverSpeed', DEFAULTS.dynamicRecoverSpeed, (v) => v, (v) => v, rounded(' px/s')],
    ['dynamic-opacity', 'dynamicOpacity', DEFAULTS.dynamicOpacity, (v) => v / 100, (v) => round(v * 100), percent],
    ['dynamic-thickness', 'dynamicThickness', DEFAULTS.dynamicThickness, (v) => v, (v) => v, rounded(' px')],
  ];

  const PREVIEW_KEYS = new Set(['scale', 'thickness', 'gap', 'colorMask', 'outline', 'outlineColor']);
  const SHAPES = root.SettingWords.dynamicShape;

  // What "Reset to defaults" puts back: the look and the dynamic ring.
  const RESET_KEYS = ['scale', 'thickness', 'gap', 'offsetX', 'offsetY', 'opacity', 'colorMask', 'outline',
    'outlineColor', 'dynamicEnabled', 'dynamicBaseRadius', 'dynamicMaxRadius', 'dynamicExpandSpeed',
    'dynamicRecoverSpeed', 'dynamicOpacity', 'dynamicColor', 'dynamicThickness', 'dynamicShape'];

  function renderColourMask() {
    const animated = Boolean(activeProfile() && activeProfile().animation);
    const picker = $('color-mask');
    picker.disabled = animated;
    picker.value = animated ? '#000000' : colourInputValue(state.settings.colorMask, '#ffffff');
    $('clear-color-mask').disabled = animated;
    $('color-mask-hint').hidden = !animated;
  }

  function renderCrosshairPage() {
    runStep(renderPreview);
    renderSliders(CROSSHAIR_SLIDERS);
    renderColourMask();
    $('outline').checked = state.settings.outline === true;
    $('outline-color').value = colourInputValue(state.settings.outlineColor, DEFAULTS.outlineColor);
  }

  function selectedShape() {
    const shape = state.settings.dynamicShape;
    return SHAPES.includes(shape) ? shape : DEFAULTS.dynamicShape;
  }

  function renderShapePicker() {
    const shape = selectedShape();
    for (const button of $('dynamic-shape').querySelectorAll('button[data-shape]')) {
      const on = button.dataset.shape === shape;
      button.classList.toggle('active', on);
      button.setAttribute('aria-checked', String(on));
      button.tabIndex = on ? 0 : -1;
    }
  }

  // The ring, square or cross of the dynamic ring on a box of `size` CSS
  // pixels; the Home tile draws its miniature through the same rules.
  // A sketch of the overlay's ring, not its pixels, and meant so: the page's
  // preview rule draws it at the idle radius in CSS pixels whatever the scale,
  // as a border or as two bars coloured on the box's outer quarters, where the
  // overlay blends its ring pixel by pixel with the cross's arms from half the
  // radius to the radius. No fixture of the native drawing can hold them together.
  function styleRing(node, { size, stroke, colour, shape, opacity }) {
    node.dataset.shape = shape;
    const style = node.style;
    style.width = `${size}px`;
    style.height = `${size}px`;
    style.opacity = String(opacity);
    if (shape === 'cross') {
      const bar = (direction) =>
        `linear-gradient(${direction}, ${colour} 0 25%, transparent 25% 75%, ${colour} 75% 100%)`;
      style.border = '0';
      style.borderRadius = '0';
      style.backgroundImage = `${bar('to right')}, ${bar('to bottom')}`;
      style.backgroundSize = `100% ${stroke}px, ${stroke}px 100%`;
    } else {
      style.border = `${stroke}px solid ${colour}`;
      style.borderRadius = shape === 'ring' ? '50%' : '0';
      style.backgroundImage = 'none';
      style.backgroundSize = '';
    }
  }

  function ringLook() {
    const s = state.settings;
    return {
      radius: Math.max(1, settingNumber('dynamicBaseRadius', DEFAULTS.dynamicBaseRadius)),
      stroke: Math.max(1, settingNumber('dynamicThickness', DEFAULTS.dynamicThickness)),
      // Only a checked colour reaches the style: stored text could name a URL.
      colour: colourInputValue(s.dynamicColor, DEFAULTS.dynamicColor),
      shape: selectedShape(),
      opacity: settingNumber('dynamicOpacity', DEFAULTS.dynamicOpacity),
    };
  }

  function renderRingPreview() {
    const ring = $('ring-preview');
    if (state.settings.dynamicEnabled !== true || !activeProfile()) {
      ring.hidden = true;
      return;
    }
    const look = ringLook();
    ring.hidden = false;
    styleRing(ring, { ...look, size: 2 * look.radius + look.stroke });
  }

  function renderDynamic() {
    $('dynamic-enabled').checked = state.settings.dynamicEnabled === true;
    renderSliders(DYNAMIC_SLIDERS);
    $('dynamic-color').value = colourInputValue(state.settings.dynamicColor, DEFAULTS.dynamicColor);
    renderShapePicker();
    renderRingPreview();
  }

  function renderOverlaySwitch() {
    const on = state.settings.overlayVisible === true;
    $('master-switch').classList.toggle('on', on);
    $('overlay-switch-row').setAttribute('aria-pressed', String(on));
    $('crosshair-hotkey').textContent = hotkeyText(state.settings.hotkeyToggle);
  }

  function liveChange(key, value, labels) {
    state.settings[key] = value;
    labels();
    if (PREVIEW_KEYS.has(key)) previewThrottle();
    pushLive({ [key]: value });
  }

  function wireCrosshairPage() {
    for (const [id, key, , toSetting] of CROSSHAIR_SLIDERS) {
      $(id).addEventListener('input', (e) => {
        liveChange(key, toSetting(Number(e.target.value)), () => renderSliderLabels(CROSSHAIR_SLIDERS));
      });
    }
    $('color-mask').addEventListener('input', (e) => liveChange('colorMask', e.target.value, () => {}));
    $('outline-color').addEventListener('input', (e) => liveChange('outlineColor', e.target.value, () => {}));
    $('clear-color-mask').addEventListener('click', () => updateSettings({ colorMask: null }));
    $('outline').addEventListener('change', (e) => updateSettings({ outline: e.target.checked }));
    $('outline-color-default').addEventListener('click', () => updateSettings({ outlineColor: DEFAULTS.outlineColor }));
    $('overlay-switch-row').addEventListener('click', () => {
      pexlor.toggleOverlay().catch((error) => {
        if (!takeBackWhenNotRunning(error, () => {})) App.showRefusal(error);
      });
    });
    $('crosshair-reset').addEventListener('click', () => updateSettings(App.defaultValues(RESET_KEYS)));
  }

  function wireDynamicRing() {
    const ringChanged = () => {
      renderSliderLabels(DYNAMIC_SLIDERS);
      runStep(renderRingPreview);
    };
    for (const [id, key, , toSetting] of DYNAMIC_SLIDERS) {
      $(id).addEventListener('input', (e) => {
        state.settings[key] = toSetting(Number(e.target.value));
        ringChanged();
        pushLive({ [key]: state.settings[key] });
      });
    }
    $('dynamic-color').addEventListener('input', (e) => {
      state.settings.dynamicColor = e.target.value;
      ringChanged();
      pushLive({ dynamicColor: e.target.value });
    });
    $('dynamic-color-default').addEventListener('click', () => updateSettings({ dynamicColor: DEFAULTS.dynamicColor }));
    $('dynamic-enabled').addEventListener('change', (e) => updateSettings({ dynamicEnabled: e.target.checked }));

    const picker = $('dynamic-shape');
    const select = (shape) => {
      updateSettings({ dynamicShape: shape });
      const button = picker.querySelector(`button[data-shape="${shape}"]`);
      if (button) button.focus();
    };
    picker.addEventListener('click', (e) => {
      const button = e.target.closest('button[data-shape]');
      if (button) select(button.dataset.shape);
    });
    picker.addEventListener('keydown', (e) => {
      const step = { ArrowLeft: -1, ArrowUp: -1, ArrowRight: 1, ArrowDown: 1 }[e.key];
      if (!step || !e.target.closest('button[data-shape]')) return;
      e.preventDefault();
      const at = SHAPES.indexOf(e.target.dataset.shape);
      select(SHAPES[(at + step + SHAPES.length) % SHAPES.length]);
    });
  }

  function render() {
    runStep(renderCrosshairPage);
    runStep(renderDynamic);
    runStep(renderOverlaySwitch);
  }

  function init() {
    wireCrosshairPage();
    wireDynamicRing();
  }

  // The Home tile draws its miniature through these.
  root.Crosshair = { buildCrosshairRaster, styleRing, ringLook };
  App.registerPage({ init, render });
})(typeof globalThis !== 'undefined' ? globalThis : this);
