// Records what the component layer has done at two moments: while the
// document still loads, and in the first DOMContentLoaded handler after its own.
(function () {
  'use strict';
  const mounted = (id) => document.getElementById(id).querySelector('.panel-body') !== null;
  window.loadingProbe = { whileLoading: mounted('early') };
  document.addEventListener('DOMContentLoaded', () => {
    window.loadingProbe.onReady = { early: mounted('early'), late: mounted('late') };
  });
})();
