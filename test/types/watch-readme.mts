// The README's watcher example as it stands.
import { watch, interfaces } from 'wlan-watch/watch'; // CommonJS: require('wlan-watch/watch')

// What the adapters are connected to now.
for (const adapter of await interfaces()) console.log(adapter.name, adapter.state, adapter.ssid);

const watcher = watch();
watcher.on('connected', (record) => console.log('joined', record.ssid, record.bssid));
watcher.on('disconnected', (record) => console.log('left', record.ssid, record.reason?.text));
watcher.on('error', (err) => console.error(err.code, err.errno)); // e.g. WLAN_WATCH_OPEN_FAILED
// ...
watcher.close(); // no listener is called after this returns

// Or as a stream of records, until aborted (or the loop is left).
const controller = new AbortController();
for await (const record of watch({ signal: controller.signal })) {
  console.log(record.kind, record.interface.name, record.ssid);
  if (record.kind === 'connected') controller.abort();
}
