// Generated from the store's word lists, bounds and text limits by tools/setting_words; do not edit.
// Regenerate with: cmake --build build/linux --target update_setting_words
(function (root) {
  'use strict';

  const SettingWords = Object.freeze({"audio.overlaySectorBars":[3,5,7],"audio.overlaySlices":[4,8,12,16],"audio.overlayStyle":["radar","bars","spectrum"],"audio.profile":["off","footsteps","combat","spatial","custom"],"dynamicShape":["ring","cross","square"],"magnifierShape":["circle","square"],"status.corner":["top_left","top_right","bottom_left","bottom_right"],"status.pingIntervalMs":[500,1000,2000,5000]});
  Object.values(SettingWords).forEach(Object.freeze);
  const SettingBounds = Object.freeze({"audio.boostDb":{"max":24,"min":0},"audio.customGains":{"max":12,"min":-12},"audio.customPreamp":{"max":6,"min":-12},"audio.limiterDb":{"max":0,"min":-24},"audio.overlayOpacity":{"max":1,"min":0},"audio.overlayPosX":{"max":1,"min":0},"audio.overlayPosY":{"max":1,"min":0},"audio.overlaySize":{"max":400,"min":160},"bindDurationMs":{"max":10000,"min":500},"bindFadeMs":{"max":2000,"min":0},"bindImageScale":{"max":4,"min":0.01},"bindTextSize":{"max":256,"min":1},"bindVolume":{"max":1,"min":0},"cursor.hotspotX":{"max":1,"min":0},"cursor.hotspotY":{"max":1,"min":0},"cursor.opacity":{"max":1,"min":0.2},"cursor.size":{"max":256,"min":32},"dynamicBaseRadius":{"max":300,"min":4},"dynamicExpandSpeed":{"max":1000,"min":20},"dynamicMaxRadius":{"max":400,"min":4},"dynamicOpacity":{"max":1,"min":0.05},"dynamicRecoverSpeed":{"max":1000,"min":10},"dynamicThickness":{"max":12,"min":1},"gap":{"max":20,"min":0},"magnifierPosX":{"max":1,"min":0},"magnifierPosY":{"max":1,"min":0},"magnifierSize":{"max":600,"min":100},"magnifierZoom":{"max":8,"min":1},"offsetX":{"max":400,"min":-400},"offsetY":{"max":400,"min":-400},"opacity":{"max":1,"min":0.05},"scale":{"max":1000,"min":50},"status.opacity":{"max":100,"min":20},"status.pingIntervalMs":{"max":5000,"min":500},"status.textSize":{"max":24,"min":10},"thickness":{"max":12,"min":0}});
  Object.values(SettingBounds).forEach(Object.freeze);
  const TextLimits = Object.freeze({"status.profileName":28});

  root.SettingWords = SettingWords;
  root.SettingBounds = SettingBounds;
  root.TextLimits = TextLimits;
  if (typeof module === 'object' && module && module.exports)
    module.exports = { SettingWords, SettingBounds, TextLimits };
})(typeof globalThis !== 'undefined' ? globalThis : this);
