// Work someone waits for goes before an export's. While a template rendering for the views or an
// import runs, the exporter hands its resamplers no new image, so that the cores an export keeps
// busy come free for it: a first drawing of a template kind, with every core resampling, took
// twice as long as with a few left idle. A resampling already begun is finished.
export interface Precedence {
  // Runs `work` ahead of the exports: they start no new resampling until it has settled.
  ahead<T>(work: () => Promise<T>): Promise<T>;
  // Settles once no work runs ahead of the exports.
  clear(): Promise<void>;
}

export function createPrecedence(): Precedence {
  let running = 0;
  let waiting: (() => void)[] = [];
  const wakeExports = () => {
    if (running > 0) return;
    const woken = waiting;
    waiting = [];
    for (const wake of woken) wake();
  };
  return {
    async ahead(work) {
      running++;
      try {
        return await work();
      } finally {
        // The exports go on a turn later, once whoever waited for the work has its answer.
        if (--running === 0) setTimeout(wakeExports, 0);
      }
    },
    clear: () => (running === 0 ? Promise.resolve() : new Promise((resolve) => waiting.push(resolve))),
  };
}
