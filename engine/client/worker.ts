// The engine worker: a second instance of the engine for the heavy, synchronous work. Calls arrive
// in order and run one at a time; progress callbacks post messages while a call runs.
import { instantiate } from "./instantiate";
import { carryError, decodeArgs, spentInputs, transferablesOf, type FromWorker, type ToWorker } from "./protocol";

type AnyEngine = Record<string, (...args: unknown[]) => unknown>;

const scope = self as unknown as DedicatedWorkerGlobalScope;
let engine: Promise<AnyEngine> | undefined;
const post = (message: FromWorker, transfer: Transferable[] = []) => scope.postMessage(message, transfer);

scope.onmessage = async (event: MessageEvent<ToWorker>) => {
  const message = event.data;
  if ("init" in message) {
    engine = instantiate(message.init) as Promise<AnyEngine>;
    // Calls that fail to find an engine say why; a start that never comes is no one's answer.
    engine.then(() => post({ started: true }), () => {});
    return;
  }
  const { id, fn, args } = message.call;
  try {
    const e = await engine!;
    if (typeof e[fn] !== "function") throw new Error(`the engine has no ${fn}`);
    const result = e[fn](...decodeArgs(args, (callback, callArgs) => post({ id, callback, args: callArgs })));
    const transfer = transferablesOf(result);
    post({ id, result }, transfer);
    // Let go of at once: left to the garbage collector, which this worker's few objects seldom
    // wake, an import's files would pile up here a megabyte each. A resizable buffer (a large read)
    // would keep all of its memory through transfer(0), which hands it on as resizable as it was.
    for (const spent of spentInputs(args, transfer)) spent.transferToFixedLength(0);
  } catch (error) {
    // Also a result that cannot be posted: the call fails with the reason instead of never ending.
    post({ id, error: carryError(error) });
  }
};
