// The page's way to the C++ core: one wasm module, compiled once, instantiated twice.
//
// - The main-thread instance answers the cheap, pure functions the views call while drawing
//   (`loadEngine`).
// - The engine worker runs the heavy work (decoding, drawing, encoding, resampling, PDF building)
//   so the window keeps drawing meanwhile (`engineWorker().call(...)`). Its calls run one at a time,
//   in the order they were made; callbacks in the arguments (progress) are called back here.
// - Further workers (`extraEngineWorker()`) run calls that keep nothing in their instance, such as
//   checkImageBytes, beside the engine worker; whoever starts one closes it.
import wasmUrl from "../../build/engine/web.wasm?url";
import EngineWorker from "./worker?worker&inline";
import { instantiate } from "./instantiate";
import { mainThreadEngine } from "./mainThread";
import { encodeArgs, errorFromCarried, type FromWorker, type ToWorker } from "./protocol";
import type { Engine, OwnWorker, RawEngine, WorkerAnswer, WorkerArgs, WorkerFunctionName } from "./types";

export type * from "./types";

let compiled: Promise<WebAssembly.Module> | undefined;
let mainInstance: Promise<Engine> | undefined;
let worker: EngineWorkerClient | undefined;

function compiledModule(): Promise<WebAssembly.Module> {
  compiled ??= fetch(wasmUrl)
    .then((response) => response.arrayBuffer())
    .then((bytes) => WebAssembly.compile(bytes));
  return compiled;
}

export function loadEngine(): Promise<Engine> {
  mainInstance ??= compiledModule().then(async (module) => mainThreadEngine((await instantiate(module)) as RawEngine));
  return mainInstance;
}

export class EngineWorkerClient implements OwnWorker {
  private readonly worker: Worker;
  // Settles once the worker has its module; calls are posted after it, in the order they were made.
  private readonly ready: Promise<void>;
  readonly started: Promise<void>;
  private markStarted!: () => void;
  private failStart!: (error: Error) => void;
  private nextId = 1;
  private closed = false;
  private readonly pending = new Map<
    number,
    { resolve: (value: unknown) => void; reject: (error: unknown) => void; callbacks: Function[] }
  >();

  constructor(module: Promise<WebAssembly.Module>) {
    this.started = new Promise((resolve, reject) => ((this.markStarted = resolve), (this.failStart = reject)));
    // Nobody need wait for the start; whoever does hears of a worker that stopped before it.
    this.started.catch(() => {});
    this.worker = new EngineWorker();
    this.worker.onmessage = (event: MessageEvent<FromWorker>) => this.receive(event.data);
    // A worker that stops on its own (its script failed, it ran out of memory) or an answer that
    // cannot be read ends the calls still waiting, so that no flow waits forever.
    this.worker.onerror = (event) => this.failAll(new Error(event.message || "the engine worker stopped"));
    this.worker.onmessageerror = () => this.failAll(new Error("an answer of the engine worker could not be read"));
    this.ready = module.then((m) => this.worker.postMessage({ init: m } satisfies ToWorker));
  }

  // Calls `fn` of the worker's engine with `args`; functions among the arguments (or among the
  // members of an options object) are called back on this side. `transfer` hands buffers over
  // without copying them.
  call<F extends WorkerFunctionName>(fn: F, args: WorkerArgs<F>, transfer: Transferable[] = []): Promise<WorkerAnswer<F>> {
    if (this.closed) return Promise.reject(new Error("the engine worker was closed"));
    const id = this.nextId++;
    const { encoded, callbacks } = encodeArgs(args);
    return new Promise<WorkerAnswer<F>>((resolve, reject) => {
      this.pending.set(id, { resolve: resolve as (value: unknown) => void, reject, callbacks });
      this.ready.then(
        () => this.worker.postMessage({ call: { id, fn, args: encoded } } satisfies ToWorker, transfer),
        (error) => {
          this.pending.delete(id);
          reject(error);
        },
      );
    });
  }

  // Stops the worker; calls still waiting reject.
  close() {
    this.closed = true;
    this.worker.terminate();
    this.failAll(new Error("the engine worker was closed"));
  }

  private failAll(error: Error) {
    this.failStart(error);
    for (const call of this.pending.values()) call.reject(error);
    this.pending.clear();
  }

  private receive(message: FromWorker) {
    if ("started" in message) {
      this.markStarted();
      return;
    }
    const call = this.pending.get(message.id);
    if (!call) return;
    if ("callback" in message) {
      call.callbacks[message.callback](...message.args);
    } else if ("error" in message) {
      this.pending.delete(message.id);
      call.reject(errorFromCarried(message.error));
    } else {
      this.pending.delete(message.id);
      call.resolve(message.result);
    }
  }
}

export function engineWorker(): EngineWorkerClient {
  worker ??= new EngineWorkerClient(compiledModule());
  return worker;
}

// A worker of its own over the same compiled module: the assets it makes are not the engine
// worker's, so it is for calls that keep nothing.
export function extraEngineWorker(): EngineWorkerClient {
  return new EngineWorkerClient(compiledModule());
}
