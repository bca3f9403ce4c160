// Attaches the opener facility's operations to the shell's global object.
(function () {
  'use strict';
  var shell = window.__SHELL__;
  if (!shell) return;
  var ops = {};
  'open_url,reveal_item_in_dir'.split(',').forEach(function (op) {
    ops[op] = function (args) { return shell.invoke('plugin:opener|' + op, args || {}); };
  });
  shell.opener = ops;
})();
