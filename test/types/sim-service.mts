// The controller's calls for consent, the radio, the handle cap, the service
// stopping and replay, and the arguments it turns away.
import {
  connect, roam, setRadio, setLocationConsent, setHandleLimit, stopService, startService, replay,
} from 'wlan-watch/sim';
import type { RadioOptions, ReplayLine, ReplayOptions } from 'wlan-watch/sim';

connect({ ssid: 'home', failedAttempts: 2, reason: 0x2800d });
roam({ bssid: '02:00:00:00:03:00', reason: 0x38008 });
setRadio({ software: 'off' });
setRadio({ hardware: 'on', interface: 'Wi-Fi' });
const radio: RadioOptions = { software: 'on', hardware: 'off' };
setRadio(radio);
setLocationConsent(false);
setHandleLimit(16);
setHandleLimit(Infinity);
stopService();
stopService({ tell: false });
startService();
const lines: ReplayLine[] = [
  { time: 1767603603200, source: 8, code: 7, interface: '5d3b0f4e-7a1c-4c2e-9b8f-0123456789ab', payload: '' },
  { source: 8, code: 8, payload: '0a800200' },
  { service: 'stopped' },
];
const options: ReplayOptions = { interface: 'Wi-Fi' };
const calls: number = replay(lines, options) + replay('recording.jsonl') + replay(['{"source":8,"code":7}']);
console.log(calls);

// @ts-expect-error TS2322
connect({ ssid: 'home', failedAttempts: '2' });
// @ts-expect-error TS2322
roam({ bssid: '02:00:00:00:03:00', reason: 'failed' });
// @ts-expect-error TS2322
setRadio({ software: true });
// @ts-expect-error TS2353
setRadio({ radio: 'off' });
// @ts-expect-error TS2554
setRadio();
// @ts-expect-error TS2345
setLocationConsent('no');
// @ts-expect-error TS2554
setHandleLimit();
// @ts-expect-error TS2559
stopService(true);
// @ts-expect-error TS2322
replay([{ source: 8 }]);
// @ts-expect-error TS2322
replay([{ service: 'paused' }]);
// @ts-expect-error TS2345
replay(42);
// @ts-expect-error TS2353
replay([], { bssid: '02:00:00:00:03:00' });
