// The controller's calls that change the simulated network, and settle().
import { addInterface, removeInterface, connect, disconnect, roam, scan, resetState, settle } from 'wlan-watch/sim';
import type { ConnectOptions, SimError } from 'wlan-watch/sim';

const id: string = addInterface({ name: 'wlan1', description: 'USB stick' });
addInterface();
connect({ ssid: 'home' });
connect({ ssid: new Uint8Array([0xff]), bssid: '02:00:00:00:02:00', profile: 'home', reason: 0x38002, interface: id });
const options: ConnectOptions = { ssid: new Uint8Array([1, 2]), bssid: new Uint8Array(6) };
connect(options);
roam({ bssid: '02:00:00:00:03:00', interface: 'Wi-Fi' });
disconnect();
disconnect({ reason: 0x7f010003 });
scan();
scan({ interface: id, failReason: 0x2800a });
removeInterface(id);
removeInterface();
resetState();
await settle();
try {
  disconnect();
} catch (err) {
  const { code, errno } = err as SimError;
  console.log(code, errno);
}

// @ts-expect-error TS2554
connect();
// @ts-expect-error TS2322
connect({ ssid: undefined, bssid: '02:00:00:00:02:00' });
// @ts-expect-error TS2322
connect({ ssid: 5 });
// @ts-expect-error TS2353
connect({ ssid: 'a', channel: 6 });
// @ts-expect-error TS2322
disconnect({ reason: '3' });
// @ts-expect-error TS2322
roam({ bssid: undefined, interface: 'Wi-Fi' });
// @ts-expect-error TS2322
scan({ interface: 1 });
// @ts-expect-error TS2345
removeInterface(1);
// @ts-expect-error TS2322
addInterface({ id: 7 });
// @ts-expect-error TS2554
resetState(true);
// settle() resolves to nothing to read.
// @ts-expect-error TS1345
if (await settle()) console.log('never');
