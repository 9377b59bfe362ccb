// wlan-watch/watch as an application writes it, and the misuse it turns away.
import { watch, interfaces } from 'wlan-watch/watch';
import type {
  WatchOptions, WlanInterface, WlanRecord, WlanRecordOf, WlanWatchError, WlanWatcher,
} from 'wlan-watch/watch';

const controller = new AbortController();
const options: WatchOptions = { persistent: false, signal: controller.signal, interface: 'Wi-Fi', ignoreDuplicates: true };
const watcher: WlanWatcher = watch(options);
watch();
watch({});

watcher.on('change', (record) => {
  // Narrowed on kind.
  switch (record.kind) {
    case 'connected': {
      const ssid: string | null = record.ssid;
      const bytes: Uint8Array | null = record.ssidBytes;
      console.log(ssid, bytes, record.bssid, record.profile, record.interface.name);
      break;
    }
    case 'disconnected':
      if (record.reason !== null) {
        const text: string | null = record.reason.text;
        if (record.reason.space === 'ieee80211') {
          const byPeer: boolean = record.reason.byPeer;
          console.log(byPeer);
        }
        console.log(record.reason.code, text);
      }
      break;
    case 'scan-complete': {
      const none: null = record.ssid;
      console.log(none);
      break;
    }
    default:
      console.log(record.kind, record.code, record.time);
  }
});
watcher.on('disconnected', (record) => console.log(record.bssid, record.reason?.code));
watcher.once('roamed', (record: WlanRecordOf<'roamed'>) => console.log(record.code));
watcher.on('interface-added', ({ interface: { id, name, description } }) => console.log(id, name, description));
watcher.on('error', (error: WlanWatchError) => console.log(error.code, error.errno, error.syscall, error.message));
// A lost session is one of the codes: a watcher is started anew.
watcher.on('error', (error) => { if (error.code === 'WLAN_WATCH_SESSION_LOST') watch(); });
watcher.on('close', () => console.log('closed'));
watcher.ref().unref().close();

async function main(): Promise<void> {
  for await (const record of watch({ signal: controller.signal })) {
    const kind: WlanRecord['kind'] = record.kind;
    console.log(kind);
  }
  const adapters: WlanInterface[] = await interfaces();
  for (const { id, name, state, ssid, bssid, profile } of adapters) console.log(id, name, state, ssid, bssid, profile);
  // Every state the module reports, 'unknown' among them.
  const known = adapters.filter(({ state }) => state !== 'unknown');
  console.log(known);
}
main().catch(() => {});

// @ts-expect-error TS2345
watcher.on('conected', () => {});
// @ts-expect-error TS2339
watcher.on('scan-complete', (record) => record.nope);
// @ts-expect-error TS2322
watcher.on('connected', (record) => { const n: number = record.ssid; console.log(n); });
// @ts-expect-error TS2345
watcher.on('close', (extra: string) => console.log(extra));
// @ts-expect-error TS2322
watch({ persistent: 'yes' });
// @ts-expect-error TS2561
watch({ persistant: true });
// @ts-expect-error TS2322
watch({ interface: 3 });
// @ts-expect-error TS2559
watch(true);
watcher.on('change', (record) => {
  if (record.kind === 'scan-failed') {
    // @ts-expect-error TS2322
    const profile: string = record.profile;
    console.log(profile);
  }
  // @ts-expect-error TS2367
  if (record.kind === 'connect') console.log(record);
});
// @ts-expect-error TS2554
interfaces(1);

// Records of Windows' documented behaviours: attempts, the radio, the warning.
import type { WlanWatchWarning, WlanRadioRecord } from 'wlan-watch/watch';
{
  const documented = watch();
  documented.on('connected', (record) => { const attempts: number | null = record.attempts; console.log(attempts); });
  documented.on('radio', (record: WlanRadioRecord) => {
    const software: 'on' | 'off' | null = record.radio.software;
    console.log(software, record.radio.hardware);
  });
  documented.on('warning', (warning: WlanWatchWarning) => {
    if (warning.code === 'WLAN_WATCH_RADIO_UNAVAILABLE') {
      const path: '/dev/rfkill' = warning.path;
      console.log(path, warning.errno, warning.syscall);
    } else {
      const errno: 5 = warning.errno;
      console.log(errno);
    }
  });
  interfaces().then((list) => list.forEach((entry) => { const why: 'location' | undefined = entry.withheld; console.log(why); }));
  interfaces().then((list) => list.forEach((entry) => {
    const software: 'on' | 'off' | null | undefined = entry.radio?.software;
    // @ts-expect-error TS18047
    console.log(software, entry.radio.hardware);
  }));
  // @ts-expect-error TS2339
  documented.on('roamed', (record) => console.log(record.attempts));
  // @ts-expect-error TS2322
  documented.on('radio', (record) => { const on: boolean = record.radio.software; console.log(on); });
}
