// The real engine for page tests: the node build of the core, standing in for both the main-thread
// engine and the engine worker, and a fake native side with an in-memory file system.
import { createRequire } from "node:module";
import type {
  Book,
  Cover,
  Engine,
  OwnWorker,
  Page,
  RawEngine,
  WorkerAnswer,
  WorkerArgs,
  WorkerCalls,
  WorkerFunctionName,
  WorkerFunctions,
} from "../../../engine/client";
import { mainThreadEngine } from "../../../engine/client/mainThread";
import type { EditorSetters } from "../flows/collaborators";
import type { OpenDialogOptions, SaveDialogOptions } from "../native/files";
import { withCover, withPages } from "../state/book";

const require = createRequire(import.meta.url);

// In node one instance answers both the main thread's functions and the worker's, through the
// page's own main-thread client.
export type NodeEngine = Engine & WorkerFunctions;

type RawNodeEngine = RawEngine & WorkerFunctions;

let loaded: Promise<NodeEngine> | undefined;
export function nodeEngine(): Promise<NodeEngine> {
  loaded ??= (require("../../../build/engine/node.cjs") as () => Promise<RawNodeEngine>)().then(mainThreadEngine);
  return loaded;
}

// Another instance of the node engine, with a store and caches of its own, as a worker over the
// same module has.
export function freshNodeEngine(): Promise<NodeEngine> {
  return (require("../../../build/engine/node.cjs") as () => Promise<RawNodeEngine>)().then(mainThreadEngine);
}

// The node engine as a worker: calls run one at a time in the order they were made, each on a
// later turn, as messages to a worker do. `gate`, when set, holds each call that `gated` names (all
// of them unless set) until it resolves, so a test can act while a call runs.
export function nodeWorker(engine: NodeEngine | Promise<NodeEngine>) {
  let queue: Promise<unknown> = Promise.resolve();
  const worker = {
    calls: [] as string[],
    closed: false,
    gate: undefined as Promise<void> | undefined,
    gated: undefined as ((fn: string) => boolean) | undefined,
    call<F extends WorkerFunctionName>(fn: F, args: WorkerArgs<F>): Promise<WorkerAnswer<F>> {
      worker.calls.push(fn);
      const run = async () => {
        await new Promise((r) => setTimeout(r, 0));
        if (worker.gate && (worker.gated?.(fn) ?? true)) await worker.gate;
        const f = ((await engine) as unknown as Record<string, (...a: unknown[]) => unknown>)[fn];
        return f(...args) as WorkerAnswer<F>;
      };
      const answer = queue.then(run);
      queue = answer.catch(() => {});
      return answer;
    },
    close() {
      worker.closed = true;
    },
  };
  return worker satisfies WorkerCalls;
}

// Checkers as the asset service starts them, `count` at a time: each the node engine as a worker of
// its own, which says it has started once `started` settles (at once without it). Every set
// started and every close is kept.
export function nodeCheckers(engine: NodeEngine, count: number, started?: Promise<void>) {
  const pool = {
    started: [] as (ReturnType<typeof nodeWorker> & OwnWorker)[][],
    closed: 0,
    start(): OwnWorker[] {
      const set = Array.from({ length: count }, () => {
        const checker = nodeWorker(engine);
        return Object.assign(checker, { close: () => void (checker.closed = true, pool.closed++), started });
      });
      pool.started.push(set);
      return set;
    },
  };
  return pool;
}

// Dialog answers in order (null: cancelled), files by path, writes recorded. A read of a missing
// file fails with a message text, as the native side's do.
export function fakeNative(files: Record<string, Uint8Array | string> = {}) {
  const fs = new Map<string, Uint8Array>(
    Object.entries(files).map(([p, v]) => [p, typeof v === "string" ? new TextEncoder().encode(v) : v]),
  );
  const native = {
    answers: [] as (string | string[] | null | Error)[],
    asked: [] as { dialog: "open" | "save"; options: OpenDialogOptions | SaveDialogOptions }[],
    writes: [] as { path: string; bytes: Uint8Array }[],
    failWritesWith: null as string | null,
    fs,
    async answer(dialog: "open" | "save", options: OpenDialogOptions | SaveDialogOptions) {
      native.asked.push({ dialog, options });
      const next = native.answers.length ? native.answers.shift()! : null;
      if (next instanceof Error) throw next;
      return next;
    },
    async readFileBytes(path: string): Promise<Uint8Array> {
      await Promise.resolve();
      const bytes = fs.get(path);
      if (!bytes) throw `No such file or directory (os error 2): ${path}`;
      return asTheBridgeReads(bytes);
    },
    dialogs: {
      openDialog: (options: OpenDialogOptions) => native.answer("open", options) as Promise<string | string[] | null>,
      saveDialog: (options: SaveDialogOptions) => native.answer("save", options) as Promise<string | null>,
    },
    files: {
      readFileTextBytes: (path: string) => native.readFileBytes(path),
      writeFileBytes: async (path: string, bytes: Uint8Array) => native.write(path, bytes),
    },
    async write(path: string, bytes: Uint8Array) {
      await Promise.resolve();
      if (native.failWritesWith !== null) throw native.failWritesWith;
      fs.set(path, bytes);
      native.writes.push({ path, bytes });
    },
  };
  return native;
}

// A read's copy as the shell's bridge answers it: a file of more than 4 MiB on a resizable buffer
// of its own.
function asTheBridgeReads(bytes: Uint8Array): Uint8Array {
  if (bytes.byteLength <= 4 << 20) return bytes.slice();
  const copy = new Uint8Array(new ArrayBuffer(bytes.byteLength, { maxByteLength: bytes.byteLength }));
  copy.set(bytes);
  return copy;
}

// The editor's state as EditorWindow keeps it, with a log of every busy text and toast.
export function fakeEditor(book: Book) {
  const state = {
    book,
    busyText: null as string | null,
    busyLog: [] as (string | null)[],
    toasts: [] as (string | null)[],
    projectPath: null as string | null,
  };
  const setters: EditorSetters = {
    updatePages: (fn: (pages: Page[]) => Page[]) => void (state.book = withPages(state.book, fn)),
    updateCover: (patch: Partial<Cover>) => void (state.book = withCover(state.book, patch)),
    replaceBook: (b: Book) => void (state.book = b),
    setBusyText: (t) => {
      state.busyText = t;
      state.busyLog.push(t);
    },
    setToastText: (t) => void state.toasts.push(t),
    setProjectPath: (p) => void (state.projectPath = p),
  };
  return { state, setters };
}
