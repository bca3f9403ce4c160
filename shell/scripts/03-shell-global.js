// A global object with the shell's page-side operations; the facility scripts attach to it.
(function () {
  'use strict';
  var ipc = window.__SHELL_IPC__;
  if (!ipc || window.__SHELL__) return;
  window.__SHELL__ = {
    invoke: ipc.invoke,
    event: {
      listen: function (event, fn) {
        return ipc.listen(event, fn).then(function (id) { return function () { return ipc.unlisten(event, id); }; });
      },
      emit: function (event, payload) { return ipc.invoke('plugin:event|emit', { event: event, payload: payload }); },
      emitTo: function (target, event, payload) {
        return ipc.invoke('plugin:event|emit_to', { target: target, event: event, payload: payload });
      }
    },
    window: {
      close: function () { return ipc.invoke('plugin:window|close'); },
      isMaximized: function () { return ipc.invoke('plugin:window|is_maximized'); }
    }
  };
})();
