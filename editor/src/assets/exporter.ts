// PDF builds that hold nothing up. Each export runs on a worker of its own (the builder), which is
// handed the Book's assets from the engine worker and, for an interior, the images it must
// resample, made ahead on resampling workers side by side. The engine worker meanwhile answers
// imports, opens, cover picks and template renderings as if no export ran: all it does for an
// export is hand out each asset's bytes once.
//
// The file is the one-at-a-time build's, byte for byte: the builder runs that very build and takes
// each resampled copy it is handed in place of making it (the same resampling of the same bytes);
// anything it was not handed, it resamples itself.
import type { Book, ExportMode, ImageAsset, OwnWorker, PlannedResample, WorkerCalls } from "../../../engine/client";

export interface ExporterDeps {
  // The engine worker, whose store holds every asset's bytes.
  worker: WorkerCalls;
  // A fresh worker for one build (extraEngineWorker() in the page).
  builder(): OwnWorker;
  // Workers that resample ahead of an interior build; without any, the builder resamples as it goes.
  resamplers?(): OwnWorker[];
}

export interface Exporter {
  // The interior PDF of `book`. onProgress hears (done, total) once for every entry of the printed
  // sequence, in order: while the images are resampled ahead, for the entries up to the first one
  // still waiting for its image; then from the build.
  buildInteriorPdf(book: Book, mode: ExportMode, onProgress: (done: number, total: number) => void): Promise<Uint8Array>;
  buildCoverPdf(book: Book): Promise<Uint8Array>;
}

// Each asset once, in the order the pages hold them.
function distinct(assets: (ImageAsset | undefined)[]): ImageAsset[] {
  const byId = new Map<string, ImageAsset>();
  for (const asset of assets) if (asset && !byId.has(asset.id)) byId.set(asset.id, asset);
  return [...byId.values()];
}

// Calls onProgress for every count from the last one reported up to `done`, so that each entry is
// heard once and in order whichever source moves the count on.
function inOrder(total: number, onProgress: (done: number, total: number) => void) {
  let shown = 0;
  return (done: number) => {
    while (shown < Math.min(done, total)) onProgress(++shown, total);
  };
}

export function createExporter(deps: ExporterDeps): Exporter {
  const { worker } = deps;

  // Hands the builder the bytes of each asset. One the engine worker no longer has is left out: the
  // build then fails on it as it would have. `resampled` sees each asset the plan resamples, with a
  // copy of its bytes, before the next asset's bytes are asked for.
  async function handOver(
    builder: OwnWorker,
    assets: ImageAsset[],
    resampled?: (asset: ImageAsset, bytes: Uint8Array) => Promise<void>,
  ): Promise<void> {
    const puts: Promise<unknown>[] = [];
    for (const asset of assets) {
      let bytes: Uint8Array;
      try {
        bytes = await worker.call("assetBytes", [asset.id]);
      } catch {
        continue;
      }
      if (resampled) await resampled(asset, bytes.slice());
      puts.push(builder.call("putAsset", [asset, bytes], [bytes.buffer]));
    }
    await Promise.all(puts);
  }

  // Resamples the plan's images on the resamplers and hands each copy to the builder; `add` waits
  // while two images per resampler are on their way. A resampling that fails is left to the
  // builder, which fails on it in its turn with its own error. `ready` hears each image once it is
  // in the builder (or left to it).
  function resampleAhead(builder: OwnWorker, resamplers: OwnWorker[], plan: PlannedResample[], ready: (job: PlannedResample) => void) {
    const byId = new Map(plan.map((job) => [job.id, job]));
    const idle = [...resamplers];
    const queue: { job: PlannedResample; asset: ImageAsset; bytes: Uint8Array }[] = [];
    const started: Promise<void>[] = [];
    let onTheirWay = 0;
    let room: (() => void) | undefined;

    async function resample(resampler: OwnWorker, { job, asset, bytes }: (typeof queue)[number]) {
      try {
        const copy = await resampler.call(
          "resampleBytes",
          [asset, bytes, job.w, job.h],
          [bytes.buffer],
        );
        await builder.call("putResampledAsset", [job.id, job.w, job.h, copy.asset, copy.bytes], [copy.bytes.buffer]);
      } catch {
        // the builder resamples it itself
      }
      idle.push(resampler);
      onTheirWay--;
      room?.();
      ready(job);
      pump();
    }

    function pump() {
      while (idle.length > 0 && queue.length > 0) started.push(resample(idle.shift()!, queue.shift()!));
    }

    return {
      async add(asset: ImageAsset, bytes: Uint8Array) {
        const job = byId.get(asset.id);
        if (!job) return;
        while (onTheirWay >= 2 * resamplers.length) await new Promise<void>((resolve) => (room = resolve));
        room = undefined;
        onTheirWay++;
        queue.push({ job, asset, bytes });
        pump();
      },
      // Settles once every image added is in the builder (or left to it).
      async finish() {
        while (onTheirWay > 0) await Promise.all(started);
      },
    };
  }

  async function buildInteriorPdf(book: Book, mode: ExportMode, onProgress: (done: number, total: number) => void) {
    const builder = deps.builder();
    const resamplers = deps.resamplers?.() ?? [];
    try {
      const plan = await builder.call("interiorResamples", [book, mode]);
      const report = inOrder(plan.total, onProgress);
      const images = distinct(book.pages.map((page) => (page.kind === "image" ? page.image : undefined)));
      if (resamplers.length > 0 && plan.resamples.length > 0) {
        // The entries before the first image still on its way are as good as done.
        const waiting = new Set(plan.resamples);
        const last = plan.resamples[plan.resamples.length - 1].entry;
        const ahead = resampleAhead(builder, resamplers, plan.resamples, (job) => {
          waiting.delete(job);
          const first = waiting.values().next();
          report(first.done ? last + 1 : first.value.entry);
        });
        await handOver(builder, images, ahead.add);
        await ahead.finish();
      } else {
        await handOver(builder, images);
      }
      return await builder.call("buildInteriorPdf", [book, { mode, resample: true, onProgress: report }]);
    } finally {
      builder.close();
      for (const resampler of resamplers) resampler.close();
    }
  }

  async function buildCoverPdf(book: Book) {
    const builder = deps.builder();
    try {
      await handOver(builder, distinct([book.cover.front, book.cover.back]));
      return await builder.call("buildCoverPdf", [book, { resample: true }]);
    } finally {
      builder.close();
    }
  }

  return { buildInteriorPdf, buildCoverPdf };
}
