// Binds: the hotkey pop-ups (text, image, sound) as cards, a stage that
// previews where the selected one appears, and the display sliders. Binds
// change only through the bridge and come back with the next snapshot; names
// and texts from outside reach the page only as text.
(function (root) {
  'use strict';

  const $ = (id) => document.getElementById(id);

  // [slider id, settings key, slider from value, value from slider, label]; a missing value is the default
  const seconds = (v) => `${(v / 1000).toFixed(1)} s`;
  const percent = (v) => `${Math.round(v * 100)}%`;
  const SLIDERS = [
    ['binds-text-size', 'bindTextSize', (v) => v, (s) => s, (v) => `${Math.round(v)} px`],
    ['binds-image-scale', 'bindImageScale', (v) => Math.round(v * 100), (s) => s / 100, percent],
    ['binds-duration', 'bindDurationMs', (v) => v, (s) => s, seconds],
    ['binds-fade', 'bindFadeMs', (v) => v, (s) => s, seconds],
    ['binds-volume', 'bindVolume', (v) => Math.round(v * 100), (s) => s / 100, percent],
  ];

  const DEFAULTS = root.SettingsDefaults;
  const RESET_KEYS = ['bindTextSize', 'bindImageScale', 'bindDurationMs', 'bindFadeMs', 'bindVolume', 'bindPosX',
    'bindPosY'];

  const { clamp } = root.Values;
  const text = (v) => (v === undefined || v === null ? '' : String(v));

  function settings() {
    return root.App.state.settings;
  }

  function setting(key) {
    const v = settings()[key];
    return typeof v === 'number' && Number.isFinite(v) ? v : DEFAULTS[key];
  }

  function binds() {
    const list = root.App.state.binds;
    return Array.isArray(list) ? list.filter((b) => b && typeof b === 'object') : [];
  }

  function kindLabel(bind) {
    if (bind.kind === 'text') return 'Text';
    if (bind.kind === 'image') return bind.animated === true ? 'GIF' : 'Image';
    if (bind.kind === 'sound') return 'Sound';
    return 'Bind';
  }

  // A bind's own value when above 0, else the page-wide setting.
  function own(value, key) {
    return typeof value === 'number' && value > 0 ? value : setting(key);
  }

  function newId() {
    return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;
  }

  let selectedId = null;

  function selected() {
    return binds().find((b) => b.id === selectedId) || null;
  }

  function keepSelection() {
    const list = binds();
    if (!list.some((b) => b.id === selectedId)) selectedId = list.length > 0 ? list[0].id : null;
  }

  // A bind's picture is asked for once while its bind stays as it is: every
  // state would otherwise ask again for every image bind. Kept per bind id
  // as the promise of its data URL (null when none), so rebuilds before the
  // answer share one request.
  const previews = new Map();
  const pictureKey = (bind) => JSON.stringify([bind.kind, bind.asset, bind.updatedAt]);

  function previewOf(bind) {
    const id = String(bind.id);
    const key = pictureKey(bind);
    const held = previews.get(id);
    if (held && held.key === key) return held.answer;
    const answer = root.pexlor.bindPreview(id).then(
      (reply) => (reply && typeof reply.dataUrl === 'string' ? reply.dataUrl : null), () => null);
    previews.set(id, { key, answer });
    return answer;
  }

  function fillPreview(image, bind) {
    previewOf(bind).then((url) => { if (url !== null) image.src = url; });
  }

  // Pictures of binds that are gone are let go.
  function forgetGonePreviews(list) {
    const ids = new Set(list.map((b) => String(b.id)));
    for (const id of previews.keys()) if (!ids.has(id)) previews.delete(id);
  }

  // ---- cards ----

  function actionButton(className, label, title) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = `card-action ${className}`;
    button.textContent = label;
    button.title = title;
    return button;
  }

  function iconButton(className, icon, title) {
    const button = actionButton(className, '', title);
    button.setAttribute('aria-label', title);
    button.appendChild(root.UI.icon(icon));
    return button;
  }

  function soundSign(className) {
    const sign = document.createElement('span');
    sign.className = className;
    sign.setAttribute('role', 'img');
    sign.setAttribute('aria-label', 'Sound');
    sign.appendChild(root.UI.icon('sound'));
    return sign;
  }

  function thumbnail(bind) {
    const box = document.createElement('div');
    box.className = 'card-thumb bind-thumb';
    if (bind.kind === 'text') {
      const span = document.createElement('span');
      span.className = 'bind-thumb-text';
      span.textContent = text(bind.text) === '' ? ' ' : text(bind.text);
      if (typeof bind.color === 'string' && bind.color !== '') span.style.color = bind.color;
      box.appendChild(span);
    } else if (bind.kind === 'image') {
      const image = document.createElement('img');
      image.alt = text(bind.name);
      fillPreview(image, bind);
      box.appendChild(image);
    } else if (bind.kind === 'sound') {
      box.appendChild(soundSign('bind-thumb-sound'));
    } else {
      box.textContent = '?';
    }
    return box;
  }

  function card(bind) {
    const node = document.createElement('div');
    node.className = 'library-card bind-card';
    node.dataset.bindId = text(bind.id);
    node.classList.toggle('active', bind.id === selectedId);
    const badge = document.createElement('span');
    badge.className = 'card-badge';
    badge.textContent = kindLabel(bind);
    const name = document.createElement('div');
    name.className = 'card-name';
    name.textContent = text(bind.name);
    name.title = text(bind.name);
    const hotkey = text(bind.hotkey);
    const meta = document.createElement('div');
    meta.className = 'card-size';
    meta.textContent = `${kindLabel(bind)}${hotkey === '' ? ' · no hotkey' : ` · ${hotkey}`}`;

    const actions = document.createElement('div');
    actions.className = 'card-actions bind-actions';
    const record = actionButton('bind-hotkey', hotkey === '' ? 'Set hotkey' : hotkey, 'Record a hotkey');
    const testButton = iconButton('bind-test', 'play', 'Test');
    const rename = iconButton('bind-rename', 'edit', 'Rename');
    const remove = iconButton('bind-delete', 'delete', 'Delete');
    actions.append(record, testButton, rename, remove);
    actions.addEventListener('click', (e) => e.stopPropagation());

    record.addEventListener('click', () => {
      root.App.recordHotkey(record, hotkey, (accelerator) => save({ ...bind, hotkey: accelerator }));
    });
    testButton.addEventListener('click', () => { root.pexlor.triggerBind(String(bind.id)).catch(refused); });
    rename.addEventListener('click', async () => {
      const answer = await root.App.promptText('Rename bind', text(bind.name));
      if (answer && answer !== text(bind.name)) save({ ...bind, name: answer });
    });
    remove.addEventListener('click', async () => {
      const yes = await root.App.confirmText('Delete bind', `Delete "${text(bind.name)}"? This cannot be undone.`);
      if (yes) root.pexlor.deleteBind(String(bind.id)).catch(refused);
    });

    node.addEventListener('click', () => {
      selectedId = bind.id;
      for (const other of document.querySelectorAll('#binds-grid .bind-card')) {
        other.classList.toggle('active', other === node);
      }
      renderPreview();
    });
    node.append(badge, thumbnail(bind), name, meta, actions);
    return node;
  }

  const refused = (error) => root.App.showRefusal(error);

  function save(bind) {
    root.pexlor.saveBind(bind).catch(refused);
  }

  function renderCards() {
    const list = binds();
    $('binds-grid').replaceChildren(...list.map(card));
    $('binds-empty').hidden = list.length > 0;
  }

  // ---- stage ----

  function renderPreview() {
    const item = $('binds-preview-item');
    const bind = selected();
    $('binds-hint').hidden = bind !== null;
    item.hidden = bind === null;
    if (!bind) {
      item.replaceChildren();
      return;
    }
    item.style.left = `${setting('bindPosX') * 100}%`;
    item.style.top = `${setting('bindPosY') * 100}%`;
    if (bind.kind === 'text') {
      const span = document.createElement('span');
      span.className = 'bind-preview-text';
      span.textContent = text(bind.text) === '' ? ' ' : text(bind.text);
      span.style.color = typeof bind.color === 'string' && bind.color !== '' ? bind.color : '#ffffff';
      span.style.fontSize = `${clamp(own(bind.textSize, 'bindTextSize'), 1, 96)}px`;
      item.replaceChildren(span);
    } else if (bind.kind === 'image') {
      const image = document.createElement('img');
      image.className = 'bind-preview-image';
      image.alt = text(bind.name);
      image.style.maxWidth = '360px';
      image.style.maxHeight = `${Math.min(Math.round(140 * own(bind.scale, 'bindImageScale')), 320)}px`;
      fillPreview(image, bind);
      item.replaceChildren(image);
    } else {
      item.replaceChildren(soundSign('bind-preview-sound'));
    }
  }

  // A drag redraws at most once per animation frame.
  let previewFrame = 0;
  function schedulePreview() {
    if (previewFrame) return;
    previewFrame = requestAnimationFrame(() => {
      previewFrame = 0;
      renderPreview();
    });
  }

  function renderSliders() {
    for (const [id, key, toSlider, , label] of SLIDERS) {
      const value = setting(key);
      $(id).value = String(toSlider(value));
      $(`${id}-value`).textContent = label(value);
    }
  }

  function refresh() {
    stale = false;
    keepSelection();
    forgetGonePreviews(binds());
    renderCards();
    renderSliders();
    renderPreview();
  }

  // A hidden page is drawn once it is shown, and asks for no picture before.
  let stale = true;
  const shown = () => $('view-binds').classList.contains('active');

  function render() {
    if (shown()) refresh();
    else stale = true;
  }

  function viewChanged(view) {
    if (view === 'binds' && stale) refresh();
  }

  // ---- new binds ----

  async function addText() {
    const answer = await root.App.promptText('New text bind', 'EZ');
    if (!answer) return;
    const now = Date.now();
    const bind = {
      id: newId(), name: answer, kind: 'text', hotkey: '', favorite: false, createdAt: now, updatedAt: now,
      text: answer, color: '#ffffff', textSize: 0, asset: null, width: 0, height: 0, animated: false,
      scale: 0, volume: 0, durationMs: 0,
    };
    selectedId = bind.id;
    save(bind);
  }

  async function addFromFile(call, title) {
    let answer;
    try {
      answer = await call();
    } catch (error) {
      refused(error);
      return;
    }
    if (!answer || typeof answer !== 'object') return;
    if (answer.error !== undefined && answer.error !== null) {
      await root.App.alertText(title, text(answer.error));
      return;
    }
    if (answer.id !== undefined && answer.id !== null) {
      // The snapshot with the new bind may come after the answer; a rebuild
      // before it would drop the selection again.
      selectedId = answer.id;
      if (binds().some((b) => b.id === selectedId)) refresh();
    }
  }

  // ---- start-up ----

  function stagePosition(e) {
    const rect = $('binds-stage-area').getBoundingClientRect();
    if (!(rect.width > 0) || !(rect.height > 0)) return;
    const s = settings();
    s.bindPosX = clamp((e.clientX - rect.left) / rect.width, 0, 1);
    s.bindPosY = clamp((e.clientY - rect.top) / rect.height, 0, 1);
    schedulePreview();
  }

  function wireStage() {
    const area = $('binds-stage-area');
    let dragging = null;
    area.addEventListener('pointerdown', (e) => {
      if (!selected()) return;
      dragging = e.pointerId;
      area.setPointerCapture(e.pointerId);
      stagePosition(e);
    });
    area.addEventListener('pointermove', (e) => {
      if (dragging === e.pointerId) stagePosition(e);
    });
    const end = (e) => {
      if (dragging !== e.pointerId) return;
      dragging = null;
      root.App.pushLive({ bindPosX: setting('bindPosX'), bindPosY: setting('bindPosY') });
    };
    area.addEventListener('pointerup', end);
    area.addEventListener('pointercancel', end);
  }

  function wire() {
    for (const [id, key, , fromSlider, label] of SLIDERS) {
      $(id).addEventListener('input', (e) => {
        const value = fromSlider(Number(e.target.value));
        settings()[key] = value;
        $(`${id}-value`).textContent = label(value);
        schedulePreview();
        root.App.pushLive({ [key]: value });
      });
    }
    $('binds-add-text').addEventListener('click', addText);
    $('binds-add-image').addEventListener('click', () => addFromFile(root.pexlor.addImageBind, 'Could not add image'));
    $('binds-add-sound').addEventListener('click', () => addFromFile(root.pexlor.addSoundBind, 'Could not add sound'));
    $('binds-reset').addEventListener('click', () => root.App.updateSettings(root.App.defaultValues(RESET_KEYS)));
    wireStage();
  }

  // Asked for again once the program is back: an answer lost while it was
  // gone is held as no picture. The state reload that follows redraws.
  function reconnected() {
    previews.clear();
  }

  root.App.registerPage({ init: wire, render, viewChanged, reconnected });
})(typeof globalThis !== 'undefined' ? globalThis : this);
