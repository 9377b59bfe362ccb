// The README's watcher examples as they stand, checked as JavaScript. This
// project has no Node.js types (process is unknown) and is strict (a caught
// value is unknown): the two lines that meet that say so.
import { watch } from 'wlan-watch/watch'; // CommonJS: require('wlan-watch/watch')

const watcher = watch();
// No Wi-Fi to watch: the error says what is missing and what to do; the
// watcher closes, and the process ends.
watcher.on('error', (err) => {
  console.error(err.message);
  // @ts-expect-error TS2591
  process.exitCode = 1;
});
// The adapters' state, read once the watcher is registered: every change
// after it comes as a record, none falls in between.
watcher.on('ready', (adapters) => {
  for (const adapter of adapters) console.log(adapter.name, adapter.state, adapter.ssid);
});
watcher.on('connected', (record) => console.log('joined', record.ssid, record.bssid));
watcher.on('disconnected', (record) => {
  console.log('left', record.ssid, record.reason?.text);
  watcher.close(); // no listener is called after this returns
});

const controller = new AbortController();
try {
  for await (const record of watch({ signal: controller.signal })) {
    console.log(record.kind, record.interface.name, record.ssid);
    if (record.kind === 'connected') controller.abort();
  }
} catch (err) {
  // @ts-expect-error TS18046
  if (err.name !== 'AbortError') throw err;
}
