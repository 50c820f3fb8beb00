// Settings: the hotkeys and the program's behaviour switches (tray, sound,
// start-up, theme).
(function (root) {
  'use strict';

  const App = root.App;
  const $ = (id) => document.getElementById(id);
  const state = App.state;
  const { hotkeyText, recordHotkey, updateSettings, isLightTheme, themeWord } = App;
  const DEFAULTS = root.SettingsDefaults;
  // A stored switch that is not a boolean shows the store's default.
  const switchOn = (key) => (v) => (typeof v === 'boolean' ? v : DEFAULTS[key]);

  // ---- settings page ----

  // Button, settings key. The radar's hotkey lives in the audio section and
  // its button belongs to the Radar page's script.
  const HOTKEY_BUTTONS = [
    ['hotkey-toggle', 'hotkeyToggle'],
    ['hotkey-switch', 'hotkeySwitch'],
    ['hotkey-magnifier', 'hotkeyMagnifier'],
    ['hotkey-status', 'hotkeyStatus'],
    ['hotkey-cursor', 'hotkeyCursor'],
    ['hotkey-zoom-in', 'hotkeyZoomIn'],
    ['hotkey-zoom-out', 'hotkeyZoomOut'],
    ['hotkey-zoom-reset', 'hotkeyZoomReset'],
  ];

  const HOTKEY_BADGES = [
    ['crosshair-hotkey', 'hotkeyToggle'],
    ['magnifier-hotkey', 'hotkeyMagnifier'],
    ['cursor-hotkey', 'hotkeyCursor'],
  ];

  // Switch, key, shown on, value sent.
  const BEHAVIOR_SWITCHES = [
    ['set-minimize-tray', 'minimizeToTray', switchOn('minimizeToTray'), (on) => on],
    ['set-sound-enabled', 'soundEnabled', switchOn('soundEnabled'), (on) => on],
    ['set-start-minimized', 'startMinimized', switchOn('startMinimized'), (on) => on],
    ['set-launch-startup', 'launchOnStartup', switchOn('launchOnStartup'), (on) => on],
    ['set-theme', 'theme', isLightTheme, themeWord],
  ];

  function renderSettingsPage() {
    const s = state.settings;
    for (const [id, key] of HOTKEY_BUTTONS) {
      const button = $(id);
      if (!button.classList.contains('recording')) button.textContent = hotkeyText(s[key]);
    }
    for (const [id, key] of HOTKEY_BADGES) $(id).textContent = hotkeyText(s[key]);
    for (const [id, key, shownOn] of BEHAVIOR_SWITCHES) $(id).checked = shownOn(s[key]);
  }

  function wireSettingsPage() {
    for (const [id, key] of HOTKEY_BUTTONS) {
      const button = $(id);
      button.addEventListener('click', () => {
        recordHotkey(button, state.settings[key], (text) => updateSettings({ [key]: text }));
      });
    }
    for (const [id, key, , toSetting] of BEHAVIOR_SWITCHES) {
      $(id).addEventListener('change', (e) => updateSettings({ [key]: toSetting(e.target.checked) }));
    }
  }

  App.registerPage({ init: wireSettingsPage, render: renderSettingsPage });
})(typeof globalThis !== 'undefined' ? globalThis : this);
