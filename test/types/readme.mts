// The README's example in TypeScript as an ES module; the default import is
// the CommonJS exports object.
import { addEventListener } from 'wlan-watch';
import wlan from 'wlan-watch';
import * as namespace from 'wlan-watch';
import type { WlanError, WlanEvent, WlanEventCode, WlanListener } from 'wlan-watch';
import { notify, notifyNull, burst, stats, reset, setOpenResult, setRegisterResult } from 'wlan-watch/sim';

addEventListener(null, (error, event) => {
  if (error) return console.error(error.message);
  console.log(event.code);
});

wlan.addEventListener(null, () => {});
namespace.addEventListener(null, () => {});

const listener: WlanListener = (error, event) => {
  if (error !== null) {
    const message: WlanError['message'] = error.message;
    console.error(message);
    return;
  }
  const record: WlanEvent = event;
  const code: WlanEventCode = record.code;
  console.log(code);
};
addEventListener(undefined, listener);

setOpenResult(0);
setRegisterResult(0);
reset();
const calls: number = notify(8, 7) + notifyNull();
const { openHandles, registrations, callbacks } = stats();
console.log(calls, openHandles, registrations, callbacks, burst({ threads: 1, perThread: 1 }).nsPerCall);
