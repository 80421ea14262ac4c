// Work someone waits for goes before an export's. While a template rendering for the views or an
// import runs, the exporter hands new images to fewer of its resamplers, so that the cores an
// export keeps busy come free for that work and one more: a first drawing of a template kind,
// with every core resampling, took twice as long as with a few left idle. A resampling already
// begun is finished.
export interface Precedence {
  // Runs `work` ahead of the exports until it has settled; it keeps `cores` busy (Infinity: as
  // many as it can have, so that the exports start no new resampling at all meanwhile).
  ahead<T>(work: () => Promise<T>, cores?: number): Promise<T>;
  // The cores the work running ahead keeps busy, 0 when none runs.
  wanted(): number;
  // Settles once no work runs ahead of the exports.
  clear(): Promise<void>;
}

export function createPrecedence(): Precedence {
  // The cores of each work running ahead.
  const running: number[] = [];
  let waiting: (() => void)[] = [];
  const wakeExports = () => {
    if (running.length > 0) return;
    const woken = waiting;
    waiting = [];
    for (const wake of woken) wake();
  };
  return {
    async ahead(work, cores = 1) {
      running.push(cores);
      try {
        return await work();
      } finally {
        running.splice(running.indexOf(cores), 1);
        // The exports go on a turn later, once whoever waited for the work has its answer.
        if (running.length === 0) setTimeout(wakeExports, 0);
      }
    },
    wanted: () => running.reduce((sum, cores) => sum + cores, 0),
    clear: () => (running.length === 0 ? Promise.resolve() : new Promise((resolve) => waiting.push(resolve))),
  };
}
