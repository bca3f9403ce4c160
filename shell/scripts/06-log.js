// Attaches the log facility's operations to the shell's global object.
(function () {
  'use strict';
  var shell = window.__SHELL__;
  if (!shell) return;
  var ops = {};
  'log'.split(',').forEach(function (op) {
    ops[op] = function (args) { return shell.invoke('plugin:log|' + op, args || {}); };
  });
  shell.log = ops;
})();
