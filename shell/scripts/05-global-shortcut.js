// Attaches the global-shortcut facility's operations to the shell's global object.
(function () {
  'use strict';
  var shell = window.__SHELL__;
  if (!shell) return;
  var ops = {};
  'register,unregister,unregister_all,is_registered'.split(',').forEach(function (op) {
    ops[op] = function (args) { return shell.invoke('plugin:global-shortcut|' + op, args || {}); };
  });
  shell.globalShortcut = ops;
})();
