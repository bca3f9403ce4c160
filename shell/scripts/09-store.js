// Attaches the store facility's operations to the shell's global object.
(function () {
  'use strict';
  var shell = window.__SHELL__;
  if (!shell) return;
  var ops = {};
  'load,get,set,delete,save'.split(',').forEach(function (op) {
    ops[op] = function (args) { return shell.invoke('plugin:store|' + op, args || {}); };
  });
  shell.store = ops;
})();
