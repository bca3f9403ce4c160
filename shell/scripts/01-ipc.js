// Bridge between a page and the native shell: requests go out through the "shell"
// message handler and come back as a JSON envelope; events come in through deliver().
(function () {
  'use strict';
  if (window.__SHELL_IPC__) return;
  var bridge = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.shell;
  var listeners = new Map();
  var nextId = 1;
  function invoke(cmd, args) {
    if (!bridge) return Promise.reject('the shell bridge is not available');
    var msg = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    return bridge.postMessage(msg).then(function (text) {
      var r = JSON.parse(text);
      if (r.ok) return r.value;
      throw r.error;
    });
  }
  function listen(event, fn) {
    var id = nextId++;
    var set = listeners.get(event);
    var first = !set;
    if (first) { set = new Map(); listeners.set(event, set); }
    set.set(id, fn);
    if (!first) return Promise.resolve(id);
    return invoke('plugin:event|listen', { event: event }).then(function () { return id; }, function (e) {
      listeners.delete(event);
      throw e;
    });
  }
  function unlisten(event, id) {
    var set = listeners.get(event);
    if (!set || !set.delete(id) || set.size > 0) return Promise.resolve();
    listeners.delete(event);
    return invoke('plugin:event|unlisten', { event: event });
  }
  function run(event, payload) {
    var set = listeners.get(event);
    if (!set) return;
    Array.from(set).forEach(function (entry) {
      try { entry[1]({ event: event, id: entry[0], payload: payload }); } catch (e) { console.error(e); }
    });
  }
  // Deliveries waiting for a task of their own, and any that came after them: the
  // listeners get every event in the order the page got it.
  var waiting = [];
  var turn = new MessageChannel();
  turn.port1.onmessage = function () {
    var due = waiting;
    waiting = [];
    due.forEach(function (d) { run(d[0], d[1]); });
  };
  function deliver(event, payload) {
    if (waiting.length) waiting.push([event, payload]);
    else run(event, payload);
  }
  // After the work the page is doing now and the promises it settles (a task of its own).
  function deliverLater(event, payload) {
    if (!waiting.length) turn.port2.postMessage(null);
    waiting.push([event, payload]);
  }
  Object.defineProperty(window, '__SHELL_IPC__', {
    value: Object.freeze({ invoke: invoke, listen: listen, unlisten: unlisten, deliver: deliver, deliverLater: deliverLater })
  });
})();
