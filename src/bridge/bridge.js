// Injected at document start into the main frame of the main window and of every order pop-up.
// On the POS service's own pages it recreates the renderer API the hosted page was written for
// (ipcRenderer, require('electron'), tabroNative) on top of our tb_* commands, and installs the
// emitter through which the program delivers replies and events.
// The development flag and the version are filled in when the script is rendered, the built-in
// values between @ signs when the program is built.
(function () {
  'use strict';

  var DEV = __TB_DEV__;
  var VERSION = __TB_VERSION__;
  var POS_DOMAIN = "@TABRO_POS_DOMAIN@";
  var SHELL_WORD = "@TABRO_SHELL_WORD@";

  if (window.__tbBridge) {
    return;
  }

  function isTrustedPage(loc) {
    var host = String(loc.hostname);
    var protocol = String(loc.protocol);
    if (protocol === 'https:') {
      var suffix = '.' + POS_DOMAIN;
      return host === POS_DOMAIN ||
        (host.length > suffix.length && host.slice(-suffix.length) === suffix);
    }
    return DEV === true && protocol === 'http:' && (host === 'localhost' || host === '127.0.0.1');
  }

  if (!isTrustedPage(window.location)) {
    return;
  }

  // The framework's invoke function is looked up on every call: it may be installed after us.
  function invoke(command, args) {
    var fn = window.__TABRO_INVOKE__;
    if (typeof fn !== 'function') {
      return Promise.reject(new Error('Tabro bridge is not ready'));
    }
    try {
      return Promise.resolve(fn(command, args === undefined ? {} : args));
    } catch (err) {
      return Promise.reject(err);
    }
  }

  var listeners = new Map();

  function addListener(channel, callback, once) {
    if (typeof callback !== 'function') {
      return;
    }
    var key = String(channel);
    var list = listeners.get(key);
    if (!list) {
      list = [];
      listeners.set(key, list);
    }
    list.push({ callback: callback, once: once });
  }

  var ipcRenderer = {
    send: function (channel, arg) {
      var name = String(channel);
      var payload = arguments.length < 2 || arg === undefined ? null : arg;
      invoke('tb_send', { channel: name, arg: payload }).catch(function (reason) {
        console.warn('[Tabro] ' + name + ':', reason);
      });
    },
    on: function (channel, callback) {
      addListener(channel, callback, false);
      return ipcRenderer;
    },
    addListener: function (channel, callback) {
      addListener(channel, callback, false);
      return ipcRenderer;
    },
    once: function (channel, callback) {
      addListener(channel, callback, true);
      return ipcRenderer;
    },
    removeListener: function (channel, callback) {
      var key = String(channel);
      var list = listeners.get(key);
      if (list) {
        listeners.set(key, list.filter(function (entry) {
          return entry.callback !== callback;
        }));
      }
      return ipcRenderer;
    },
    off: function (channel, callback) {
      return ipcRenderer.removeListener(channel, callback);
    },
    removeAllListeners: function (channel) {
      if (channel) {
        listeners.delete(String(channel));
      } else {
        listeners.clear();
      }
      return ipcRenderer;
    }
  };

  // Delivers to a snapshot of the channel's listeners, so listeners added or removed by a
  // callback take effect from the next delivery on; once entries are dropped before any runs.
  function emit(channel, payload) {
    var key = String(channel);
    var list = listeners.get(key);
    if (!list || list.length === 0) {
      return;
    }
    listeners.set(key, list.filter(function (entry) {
      return !entry.once;
    }));
    for (var i = 0; i < list.length; i++) {
      try {
        list[i].callback({ sender: null }, payload);
      } catch (err) {
        console.error('[Tabro] listener for ' + key, err);
      }
    }
  }

  Object.defineProperty(window, '__tbEmit', {
    value: emit,
    writable: false,
    enumerable: false,
    configurable: false
  });

  var electron = {
    ipcRenderer: ipcRenderer,
    shell: {
      openExternal: function (url) {
        return invoke('tb_open_external', { url: String(url) });
      }
    }
  };

  var previousRequire = window.require;
  window.require = function (name) {
    if (name === 'electron') {
      return electron;
    }
    if (typeof previousRequire === 'function') {
      return previousRequire.apply(this, arguments);
    }
    throw new Error("Cannot find module '" + name + "'");
  };

  window.ipcRenderer = ipcRenderer;

  // Printers, status and set-up all live in the settings window.
  function openSettings() {
    return invoke('tb_open_settings', {});
  }

  window.tabroNative = Object.freeze({
    platform: 'desktop',
    shell: SHELL_WORD,
    version: VERSION,
    openSettings: openSettings,
    openPrinters: openSettings,
    openStatus: openSettings,
    openSetup: openSettings,
    getStatus: function () {
      return invoke('tb_status', {});
    },
    activate: function (id) {
      return invoke('tb_activate', { id: String(id) });
    },
    closeWindow: function () {
      return invoke('tb_close_window', {});
    }
  });

  window.__tbBridge = true;
})();
