// Attaches the autostart facility's operations to the shell's global object.
(function () {
  'use strict';
  var shell = window.__SHELL__;
  if (!shell) return;
  var ops = {};
  'enable,disable,is_enabled'.split(',').forEach(function (op) {
    ops[op] = function (args) { return shell.invoke('plugin:autostart|' + op, args || {}); };
  });
  shell.autostart = ops;
})();
