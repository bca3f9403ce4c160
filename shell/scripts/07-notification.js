// Attaches the notification facility's operations to the shell's global object.
(function () {
  'use strict';
  var shell = window.__SHELL__;
  if (!shell) return;
  var ops = {};
  'notify,is_permission_granted,request_permission'.split(',').forEach(function (op) {
    ops[op] = function (args) { return shell.invoke('plugin:notification|' + op, args || {}); };
  });
  shell.notification = ops;
})();
