// Generated from the store's word lists by tools/setting_words; do not edit.
// Regenerate with: cmake --build build/linux --target update_setting_words
(function (root) {
  'use strict';

  const SettingWords = Object.freeze({"audio.overlayStyle":["radar","bars","spectrum"]});
  Object.values(SettingWords).forEach(Object.freeze);

  root.SettingWords = SettingWords;
  if (typeof module === 'object' && module && module.exports) module.exports = SettingWords;
})(typeof globalThis !== 'undefined' ? globalThis : this);
