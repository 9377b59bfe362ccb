// The controller's calls, and the arguments it turns away.
import { notify, notifyNull, burst, stats, reset, setOpenResult, setRegisterResult } from 'wlan-watch/sim';
import type { BurstOptions, BurstResult, ServiceStats } from 'wlan-watch/sim';

setOpenResult(1062);
setRegisterResult(5);
notify(8, 7);
notify(8, 21, 3);
notifyNull(2);
const finished: BurstResult = burst({ threads: 4, perThread: 1000, source: 8, codes: [7, 10, 21] });
// Codes from a variable: their number is known at run time only.
const codes: number[] = [7, 10];
const fromList: BurstResult = burst({ threads: 1, perThread: 1, codes });
const readonlyCodes: readonly number[] = codes;
burst({ threads: 1, perThread: 1, codes: readonlyCodes, background: true });
const options: BurstOptions = { threads: 2, perThread: 5, codes };
const either2: BurstResult | undefined = burst(options);
console.log(fromList, either2);
const running: undefined = burst({ threads: 1, perThread: 10, background: true });
const either: BurstResult | undefined = burst({ threads: 1, perThread: 10, background: Math.random() > 0.5 });
const counts: ServiceStats = stats();
reset();
console.log(finished, running, either, counts);

// @ts-expect-error TS2554
setOpenResult();
// @ts-expect-error TS2345
setRegisterResult('5');
// @ts-expect-error TS2554
notify(8);
// @ts-expect-error TS2345
notify('8', 7);
// @ts-expect-error TS2345
notify(8, 7, '3');
// @ts-expect-error TS2554
notify(8, 7, 1, 1);
// @ts-expect-error TS2345
notifyNull(true);
// @ts-expect-error TS2554
stats(1);
// @ts-expect-error TS2554
reset(true);

// @ts-expect-error TS2554
burst();
// @ts-expect-error TS2769
burst({ threads: 4 });
// @ts-expect-error TS2769
burst({ threads: 4, perThread: 1, codes: [] });
// @ts-expect-error TS2769
burst({ threads: 4, perThread: 1, codes: [], background: true });
// @ts-expect-error TS2769
burst({ threads: 4, perThread: 1, codes: [7, '10'] });
// @ts-expect-error TS2769
burst({ threads: 4, perThread: 1, codes: ['7'] });
// @ts-expect-error TS2769
burst({ threads: 4, perThread: 1, background: 'yes' });
// @ts-expect-error TS2769
burst({ threads: 4, perThread: 1, thread: 2 });
// @ts-expect-error TS2769
burst([4, 1]);
// A background burst has no result to read.
// @ts-expect-error TS2532
burst({ threads: 1, perThread: 1, background: true }).calls;
// @ts-expect-error TS2339
stats().listeners;
