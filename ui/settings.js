// The settings window's page. Everything that comes from the native side (printer names, scan
// results, ids, paths, error texts) goes into the page as text, never as markup.
(function () {
  'use strict';

  var BETA_URL = '@TABRO_BETA_URL@';
  var OLD_POS_URL = '@TABRO_OLD_POS_URL@';
  var POLL_MS = 5000;
  var TOAST_MS = 3500;

  var invoke = window.__TABRO_INVOKE__;
  var loaded = {};
  var toastTimer = null;

  function $(id) {
    return document.getElementById(id);
  }

  function call(command, args) {
    if (typeof invoke !== 'function') {
      return Promise.reject(new Error('Tabro bridge is not ready'));
    }
    try {
      return Promise.resolve(invoke(command, args || {}));
    } catch (err) {
      return Promise.reject(err);
    }
  }

  function text(value) {
    return value === undefined || value === null ? '' : String(value);
  }

  function errorText(err) {
    if (typeof err === 'string') {
      return err;
    }
    if (err && typeof err.message === 'string') {
      return err.message;
    }
    return text(err);
  }

  function hostOf(address) {
    try {
      return new URL(address).hostname;
    } catch (err) {
      return '';
    }
  }

  function element(tag, className, content) {
    var el = document.createElement(tag);
    if (className) {
      el.className = className;
    }
    if (content !== undefined) {
      el.textContent = content;
    }
    return el;
  }

  function toast(message, isError) {
    var el = $('toast');
    el.textContent = text(message);
    el.classList.toggle('error', Boolean(isError));
    el.hidden = false;
    // A new toast replaces the one showing and gets the full time from its own start.
    if (toastTimer !== null) {
      clearTimeout(toastTimer);
    }
    toastTimer = setTimeout(function () {
      toastTimer = null;
      el.hidden = true;
    }, TOAST_MS);
  }

  function showConnection(connected) {
    var el = $('conn');
    var up = connected === true;
    el.textContent = up ? 'Connected' : 'Not connected';
    el.classList.toggle('ok', up);
    el.classList.toggle('bad', !up);
  }

  function renderAll(answer) {
    if (!answer || typeof answer !== 'object') {
      return;
    }
    var s = answer.settings && typeof answer.settings === 'object' ? answer.settings : {};
    loaded = s;
    $('about').textContent = 'Tabro desktop ' + text(answer.version);
    showConnection(answer.connected);
    $('mid').textContent = text(answer.machineId);
    $('logs').textContent = text(answer.logDir);
    document.querySelectorAll('input[name="pos"]').forEach(function (radio) {
      radio.checked = radio.value === s.pos;
    });
    $('custom').value = typeof s.customUrl === 'string' ? s.customUrl : '';
    $('autostart').checked = s.autostart === true;
    $('tray').checked = s.keepInTray === true;
    $('popups').checked = s.orderPopups === true;
  }

  function load() {
    call('tb_settings_get').then(renderAll, function () {});
  }

  // The timer only follows the live connection state; it never touches what the user edits.
  function poll() {
    call('tb_settings_get').then(function (answer) {
      if (answer && typeof answer === 'object') {
        showConnection(answer.connected);
      }
    }, function () {});
  }

  function testPrint(kind, target) {
    return call('tb_test_print', { kind: kind, target: target }).then(function (result) {
      toast(result, false);
    }, function (err) {
      toast(errorText(err), true);
    });
  }

  function printerRow(title, subtitle, badge, kind, target) {
    var row = element('div', 'row');
    var info = element('div', 'grow');
    var name = element('div', 'title', title);
    if (badge) {
      name.appendChild(element('span', 'badge', badge));
    }
    info.appendChild(name);
    if (subtitle) {
      info.appendChild(element('div', 'sub', subtitle));
    }
    var button = element('button', '', 'Test print');
    button.type = 'button';
    button.addEventListener('click', function () {
      button.disabled = true;
      testPrint(kind, target).then(function () {
        button.disabled = false;
      });
    });
    row.appendChild(info);
    row.appendChild(button);
    return row;
  }

  function fillPanel(panel, items, emptyNote, makeRow) {
    panel.replaceChildren();
    var list = Array.isArray(items) ? items : [];
    if (list.length === 0) {
      panel.appendChild(element('div', 'empty', emptyNote));
      return;
    }
    list.forEach(function (item) {
      panel.appendChild(makeRow(item || {}));
    });
  }

  function listPrinters() {
    call('tb_list_printers').then(function (printers) {
      fillPanel($('printers'), printers, 'No printers are installed on this computer.', function (p) {
        var name = text(p.name);
        return printerRow(name, '', p.isDefault === true ? 'Default' : '', 'system', name);
      });
    }, function () {});
  }

  function scan() {
    var button = $('scan');
    var panel = $('network');
    button.disabled = true;
    panel.replaceChildren(element('div', 'empty', 'Scanning your network… this takes a few seconds.'));
    call('tb_scan_network').then(function (results) {
      fillPanel(panel, results, 'No printers answered on port 9100.', function (r) {
        var ip = text(r.ip);
        var port = text(r.port);
        var note = 'Port ' + port + ' · use this IP in the POS with Connection “Network”';
        return printerRow(ip, note, '', 'network', ip + ':' + port);
      });
    }, function () {}).then(function () {
      button.disabled = false;
    });
  }

  function testAddress() {
    var target = $('ip').value.trim();
    if (target === '') {
      toast('Enter the printer IP address', true);
      return;
    }
    // No port is added: the command applies its own default.
    testPrint('network', target);
  }

  function save() {
    var checked = document.querySelector('input[name="pos"]:checked');
    var record = Object.assign({}, loaded, {
      pos: checked ? checked.value : 'beta',
      customUrl: $('custom').value.trim(),
      autostart: $('autostart').checked,
      keepInTray: $('tray').checked,
      orderPopups: $('popups').checked
    });
    call('tb_settings_set', { settings: record }).then(function () {
      toast('Saved', false);
      load();
    }, function (err) {
      toast(errorText(err), true);
    });
  }

  function copyId() {
    var written;
    try {
      written = Promise.resolve(navigator.clipboard.writeText($('mid').textContent));
    } catch (err) {
      written = Promise.reject(err);
    }
    written.then(function () {
      toast('Copied', false);
    }, function () {
      toast('Select the ID and copy it', true);
    });
  }

  $('beta-host').textContent = hostOf(BETA_URL) + ' (default)';
  $('old-host').textContent = hostOf(OLD_POS_URL);

  $('refresh').addEventListener('click', listPrinters);
  $('scan').addEventListener('click', scan);
  $('testip').addEventListener('click', testAddress);
  $('save').addEventListener('click', save);
  $('copy').addEventListener('click', copyId);
  $('custom').addEventListener('focus', function () {
    document.querySelector('input[name="pos"][value="custom"]').checked = true;
  });

  load();
  listPrinters();
  setInterval(poll, POLL_MS);
})();
