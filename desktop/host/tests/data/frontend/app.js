'use strict';
window.App = {};
