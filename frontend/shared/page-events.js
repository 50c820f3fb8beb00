// Generated from desktop/common/page_events.hpp by tools/page_events; do not edit.
// Regenerate with: cmake --build build/linux --target update_page_events
(function (root) {
  'use strict';

  const freeze = (value) => {
    if (value !== null && typeof value === 'object') Object.values(value).forEach(freeze);
    return Object.freeze(value);
  };

  const PageEvents = freeze({"closeWindow":"pexlor:close-window","program":{"stateChanged":"state:changed","notice":"notice","statusMetrics":"status:metrics","audioFrame":"audio:frame","updateAvailable":"update:available","updateStatus":"update:status","updateProgress":"update:progress"}});

  root.PageEvents = PageEvents;
  if (typeof module === 'object' && module && module.exports) module.exports = PageEvents;
})(typeof globalThis !== 'undefined' ? globalThis : this);
