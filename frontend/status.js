// Status: the page of the on-screen status panel, its switches, network
// figures, corner and size, over a mock of the panel.
(function (root) {
  'use strict';

  const App = root.App;
  const $ = (id) => document.getElementById(id);
  const state = App.state;
  const { runStep, hotkeyText, updateSettings } = App;
  const {
    DEFAULT_PING_HOST, STATUS_CORNERS, bounds, clampNumber, statusSettings, statusModel, statusCompactValue,
  } = root.StatusModel;
  const { isPlainObject } = root.Values;

  // ---- status page ----

  const NETWORK_OPEN_KEY = 'pexlor.statusNetworkOpen';

  const STATUS_SLIDERS = [
    // input id, key, low, high, label
    ['status-size', 'textSize', ...bounds('textSize'), (v) => `${v} px`],
    ['status-opacity', 'opacity', ...bounds('opacity'), (v) => `${v}%`],
  ];

  const STATUS_CHECKS = [
    ['status-compact', 'compact'],
    ['status-show-appearance', 'showAppearance'],
    ['status-show-magnifier', 'showMagnifier'],
    ['status-show-radar', 'showRadar'],
    ['status-show-cursor', 'showCursor'],
    ['status-show-fps', 'showFps'],
    ['status-show-connection', 'showConnection'],
    ['status-show-ping', 'showPing'],
    ['status-show-loss', 'showLoss'],
    ['status-show-profile', 'showProfile'],
  ];

  // Everything but `enabled` and `showCursor`, which a reset leaves alone.
  // What "Reset to defaults" puts back: all but the switch and the cursor row.
  const STATUS_RESET = ['compact', 'textSize', 'opacity', 'corner', 'showAppearance', 'showMagnifier', 'showRadar',
    'showProfile', 'showFps', 'showConnection', 'showPing', 'showLoss', 'pingHost', 'pingIntervalMs'];

  const readStatus = () => statusSettings(state.settings.status);

  // The whole section with `change` in it. Keys this page does not know go
  // along unchanged.
  function statusSection(change) {
    const stored = isPlainObject(state.settings.status) ? state.settings.status : {};
    return Object.assign({}, stored, readStatus(), change);
  }

  const sendStatus = (change) => updateSettings({ status: statusSection(change) });

  function statusItem(className, text) {
    const node = document.createElement('span');
    node.className = className;
    node.textContent = text;
    return node;
  }

  // The panel's body, for the Status page's preview and the Home tile.
  function renderStatusBody(body, model, compact) {
    const nothing = model.switches.length === 0 && model.metrics.length === 0;
    if (nothing && (!compact || model.profileName === '')) {
      body.replaceChildren(statusItem('status-empty', 'No statuses enabled'));
      return;
    }
    if (compact) {
      const items = [];
      if (model.profileName !== '') items.push([statusItem('status-line-name', model.profileName)]);
      for (const row of model.switches) items.push([document.createTextNode(`${row.label} ${row.on ? 'ON' : 'OFF'}`)]);
      for (const row of model.metrics) {
        items.push([document.createTextNode(`${row.label} `),
          statusItem(`status-value tone-${row.tone}`, statusCompactValue(row.label, row.value))]);
      }
      const line = document.createElement('div');
      line.className = 'status-line';
      items.forEach((nodes, i) => {
        if (i > 0) line.appendChild(statusItem('status-sep', '  |  '));
        line.append(...nodes);
      });
      body.replaceChildren(line);
      return;
    }
    const rows = [];
    for (const row of model.switches) {
      const line = document.createElement('div');
      line.className = 'status-row';
      line.append(statusItem('status-label', row.label), statusItem(row.on ? 'status-dot on' : 'status-dot', ''),
        statusItem('status-onoff', row.on ? 'ON' : 'OFF'));
      rows.push(line);
    }
    for (const row of model.metrics) {
      const line = document.createElement('div');
      line.className = 'status-row metric';
      line.append(statusItem('status-label', row.label), statusItem(`status-value tone-${row.tone}`, row.value));
      rows.push(line);
    }
    body.replaceChildren(...rows);
  }

  // Head, rule and body of a panel mock.
  function renderStatusMock(parts, status, model, headShown) {
    const named = model.profileName !== '' && headShown;
    parts.head.textContent = model.profileName;
    parts.head.hidden = !named;
    parts.rule.hidden = !named;
    parts.mock.classList.toggle('compact', status.compact);
    parts.mock.style.opacity = String(status.opacity / 100);
    renderStatusBody(parts.body, model, status.compact);
  }

  function renderStatusPreview() {
    const s = readStatus();
    const model = statusModel(s, App.activeProfile, state);
    const mock = $('status-mock');
    for (const corner of STATUS_CORNERS) mock.classList.toggle(`corner-${corner.replace('_', '-')}`, corner === s.corner);
    mock.classList.toggle('is-off', !s.enabled);
    mock.style.fontSize = `${s.textSize}px`;
    renderStatusMock({ mock, head: $('status-mock-head'), rule: $('status-mock-rule'), body: $('status-mock-body') },
      s, model, !s.compact);
  }

  function renderStatusPage() {
    const s = readStatus();
    $('status-hotkey').textContent = hotkeyText(state.settings.hotkeyStatus);
    $('status-enabled').checked = s.enabled;
    for (const [id, key] of STATUS_CHECKS) $(id).checked = s[key];
    // A snapshot must not wipe a host being typed: its change event would
    // then find nothing changed and send nothing.
    const host = $('status-ping-host');
    if (document.activeElement !== host) host.value = s.pingHost;
    showInterval($('status-ping-interval'), s.pingIntervalMs);
    $('status-corner').value = s.corner;
    for (const [id, key, , , label] of STATUS_SLIDERS) {
      $(id).value = String(s[key]);
      $(`${id}-value`).textContent = label(s[key]);
    }
    renderStatusPreview();
  }

  // The store keeps any interval within its bounds, not only the ones on
  // offer: an unlisted one is shown as a choice of its own while it is
  // stored, so that the select neither blanks nor picks another.
  function showInterval(select, ms) {
    const value = String(ms);
    let own = select.querySelector('option[data-stored]');
    const offered = Array.from(select.options).some((option) => option !== own && option.value === value);
    if (offered) {
      if (own) own.remove();
    } else {
      if (!own) {
        own = document.createElement('option');
        own.dataset.stored = '';
      }
      own.value = value;
      own.textContent = `${ms / 1000} s`;
      const after = Array.from(select.options).find((option) => option !== own && Number(option.value) > ms);
      select.insertBefore(own, after || null);
    }
    select.value = value;
  }

  function readNetworkOpen() {
    try {
      return root.localStorage.getItem(NETWORK_OPEN_KEY) === '1';
    } catch {
      return false;
    }
  }

  function showNetworkSection(open) {
    $('status-network-toggle').setAttribute('aria-expanded', String(open));
    $('status-network').hidden = !open;
  }

  let statusFrame = null;

  function wireStatusPage() {
    $('status-enabled').addEventListener('change', (e) => sendStatus({ enabled: e.target.checked }));
    $('status-corner').addEventListener('change', (e) => sendStatus({ corner: e.target.value }));
    for (const [id, key] of STATUS_CHECKS) $(id).addEventListener('change', (e) => sendStatus({ [key]: e.target.checked }));
    $('status-ping-host').addEventListener('change', (e) => {
      const host = e.target.value.trim() || DEFAULT_PING_HOST;
      sendStatus({ pingHost: host });
      e.target.value = host;
    });
    $('status-ping-interval').addEventListener('change', (e) => {
      const fallback = root.SettingsDefaults.status.pingIntervalMs;
      sendStatus({ pingIntervalMs: clampNumber(e.target.value, ...bounds('pingIntervalMs'), fallback) });
    });
    for (const [id, key, lo, hi, label] of STATUS_SLIDERS) {
      const slider = $(id);
      slider.addEventListener('input', () => {
        const value = clampNumber(slider.value, lo, hi, lo);
        state.settings.status = statusSection({ [key]: value });
        $(`${id}-value`).textContent = label(value);
        if (statusFrame === null) {
          statusFrame = requestAnimationFrame(() => {
            statusFrame = null;
            runStep(renderStatusPage);
          });
        }
      });
      slider.addEventListener('change', () => sendStatus({ [key]: clampNumber(slider.value, lo, hi, lo) }));
    }
    $('status-reset').addEventListener('click', () => sendStatus(App.defaultValues(STATUS_RESET, root.SettingsDefaults.status)));
    showNetworkSection(readNetworkOpen());
    $('status-network-toggle').addEventListener('click', () => {
      const open = $('status-network').hidden;
      showNetworkSection(open);
      try {
        root.localStorage.setItem(NETWORK_OPEN_KEY, open ? '1' : '0');
      } catch {
        // Without storage the section simply starts closed next time.
      }
    });
  }

  // The Home tile draws its panel through this.
  root.Status = { renderStatusMock };
  App.registerPage({
    init: wireStatusPage,
    render: renderStatusPage,
    viewChanged(view) { if (view === 'status') renderStatusPage(); },
    metricsChanged: renderStatusPreview,
  });
})(typeof globalThis !== 'undefined' ? globalThis : this);
