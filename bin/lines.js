'use strict';
// The lines the command prints: a watcher's record, the adapters' state at
// start and an error, each as text for people or as one JSON object.
//
// Text:  <ISO time> <adapter> <kind> ["SSID"] [BSSID] [reason: <text> (<space> <code>[, by ...])]
//        <ISO time> <adapter> radio <on|off> [(<switch> switch off)]          (a radio record)
//        <ISO time> <adapter> is <state> ["SSID"] [BSSID] [radio off (...)] (the state at start)
//        <ISO time> error: <message>
// JSON:  the record as the watcher gives it ("type": "wlan"), ssidBytes in hex;
//        {"type":"interfaces","time","interfaces":[...]}     (the state at start, likewise)
//        {"type":"error","time","code","errno","message"}

// SSIDs, adapter names and reason texts come from the OS or the air: no
// control character of theirs reaches a terminal unescaped.
function escapeControls(line) {
  return line.replace(/\p{Cc}/gu, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
}

const iso = (ms) => new Date(ms).toISOString();

function adapter(iface) {
  return iface.name ?? iface.id ?? 'unknown adapter';
}

// Quoted text when the SSID is UTF-8, else its bytes in hex.
function ssidText(ssid, bytes) {
  if (ssid !== null) return JSON.stringify(ssid);
  if (bytes !== null && bytes !== undefined) return `0x${bytes.toString('hex')}`;
  return null;
}

// The success that completes a connection says nothing: only other reasons.
function reasonText(reason) {
  if (reason === null || (reason.space === 'wlan' && reason.code === 0)) return null;
  const origin = reason.byPeer === true ? ', by the access point' : reason.byPeer === false ? ', local' : '';
  return `reason: ${reason.text ?? 'unknown'} (${reason.space} ${reason.code}${origin})`;
}

// Which switch holds a radio off, as the hardware one wins over software.
function radioText(radio) {
  const off = ['hardware', 'software'].filter((name) => radio[name] === 'off');
  return off.length === 0 ? 'radio on' : `radio off (${off.join(' and ')} switch off)`;
}

const present = (parts) => parts.filter((part) => part !== null).join(' ');

// JSON has no bytes: SSIDs' go in hex.
function withHexSsid(object) {
  if (!Buffer.isBuffer(object.ssidBytes)) return object;
  return { ...object, ssidBytes: object.ssidBytes.toString('hex') };
}

function record(event, json) {
  if (json) return escapeControls(JSON.stringify(withHexSsid(event)));
  if (event.kind === 'radio' && event.radio) {
    return escapeControls(present([iso(event.time), adapter(event.interface), radioText(event.radio)]));
  }
  return escapeControls(present([iso(event.time), adapter(event.interface), event.kind,
    ssidText(event.ssid, event.ssidBytes), event.bssid, reasonText(event.reason)]));
}

// One JSON line for all adapters, or a text line for each.
function state(interfaces, time, json) {
  if (json) {
    return [escapeControls(JSON.stringify({ type: 'interfaces', time, interfaces: interfaces.map(withHexSsid) }))];
  }
  if (interfaces.length === 0) return [`${iso(time)} no Wi-Fi adapter`];
  // A radio that is on goes without saying.
  const radioOff = (radio) => (radio && radioText(radio) !== 'radio on' ? radioText(radio) : null);
  return interfaces.map((iface) => escapeControls(present([iso(time), adapter(iface), 'is', iface.state,
    ssidText(iface.ssid, iface.ssidBytes), iface.bssid, radioOff(iface.radio)])));
}

function error(err, time, json) {
  if (json) {
    return escapeControls(JSON.stringify({ type: 'error', time, code: err.code ?? null, errno: err.errno ?? null,
      message: err.message }));
  }
  return escapeControls(`${iso(time)} error: ${err.message}`);
}

module.exports = { record, state, error };
