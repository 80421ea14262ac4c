// PDF builds that hold nothing up. Each export runs on a worker of its own (the builder), which is
// handed the Book's assets from the engine worker; for an interior, the images it must resample
// are made on resampling workers side by side, and the builder takes each copy as it is ready, in
// the order of the entries, building the entries before it while the later ones are still being
// made. The engine worker meanwhile answers imports, opens, cover picks and template renderings as
// if no export ran: all it does for an export is hand out each asset's bytes.
//
// The file is the one-at-a-time build's, byte for byte: the builder runs that very build, a few
// entries at a call, and takes each resampled copy it is handed in place of making it (the same
// resampling of the same bytes).
import type { Book, ExportMode, ImageAsset, OwnWorker, PlannedResample, WorkerCalls } from "../../../engine/client";
import type { Precedence } from "./precedence";

export interface ExporterDeps {
  // The engine worker, whose store holds every asset's bytes.
  worker: WorkerCalls;
  // A fresh worker for one build (extraEngineWorker() in the page).
  builder(): OwnWorker;
  // Workers that resample ahead of an interior build, at most `wanted` (the images it resamples);
  // without any, the builder resamples each image itself when the build comes to it.
  resamplers?(wanted: number): OwnWorker[];
  // Shared with the asset service: while work runs ahead, fewer resamplers take new images.
  precedence?: Precedence;
  // The source bytes that may be on their way to the resamplers beyond two images each
  // (bytesAheadDefault when left out).
  bytesAhead?: number;
}

// Enough for a couple of dozen scans of a megabyte or two: the resamplers then go on for a while
// when the engine worker, which hands out the bytes, is busy with a rendering or an import.
const bytesAheadDefault = 64 * 1024 * 1024;

export interface Exporter {
  // The interior PDF of `book`. onProgress hears (done, total) once for every entry of the printed
  // sequence, in order, as the builder adds it.
  buildInteriorPdf(book: Book, mode: ExportMode, onProgress: (done: number, total: number) => void): Promise<Uint8Array>;
  buildCoverPdf(book: Book): Promise<Uint8Array>;
}

// Each asset once, in the order the pages hold them.
function distinct(assets: (ImageAsset | undefined)[]): ImageAsset[] {
  const byId = new Map<string, ImageAsset>();
  for (const asset of assets) if (asset && !byId.has(asset.id)) byId.set(asset.id, asset);
  return [...byId.values()];
}

// A promise with its settling functions at hand.
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

export function createExporter(deps: ExporterDeps): Exporter {
  const { worker } = deps;

  const bytesOf = (asset: ImageAsset) => worker.call("assetBytes", [asset.id]);

  // Hands the builder the bytes of each asset. One the engine worker no longer has is left out: the
  // build then fails on it as it would have.
  async function handOver(builder: OwnWorker, assets: ImageAsset[]): Promise<void> {
    const puts: Promise<unknown>[] = [];
    for (const asset of assets) {
      let bytes: Uint8Array;
      try {
        bytes = await bytesOf(asset);
      } catch {
        continue;
      }
      puts.push(builder.call("putAsset", [asset, bytes], [bytes.buffer]));
    }
    await Promise.all(puts);
  }

  // Makes the plan's copies, in its order, on the resamplers side by side, and hands each to the
  // builder; the k-th promise settles once the k-th copy is in the builder. At most two images per
  // resampler are on their way, or four while their bytes stay under bytesAhead, so the bytes in
  // flight stay bounded however long the book. An image a resampler could not make the builder
  // makes itself, failing the build with its own error if it cannot either; one the engine worker
  // no longer has is left to the build, which fails on it as it would have. Once `over` says the
  // build has ended, nothing more is started.
  function resampleAhead(
    builder: OwnWorker,
    resamplers: OwnWorker[],
    plan: PlannedResample[],
    assets: Map<string, ImageAsset>,
    over: () => boolean,
  ) {
    const inBuilder = plan.map(() => deferred<void>());
    // Nobody may be waiting yet when one fails: the build hears of it when it comes to that image.
    for (const copy of inBuilder) copy.promise.catch(() => {});
    const idle = [...resamplers];
    const wantIdle: ((resampler: OwnWorker) => void)[] = [];
    const takeIdle = () => (idle.length > 0 ? Promise.resolve(idle.shift()!) : new Promise<OwnWorker>((r) => wantIdle.push(r)));
    const giveBack = (resampler: OwnWorker) => (wantIdle.length > 0 ? wantIdle.shift()!(resampler) : idle.push(resampler));

    // While work runs ahead, new images go only to as many resamplers as leave the cores that
    // work keeps busy free, and one more (precedence.ts). Holding every resampler back for a
    // drawing or a one-file import left all the other cores idle for as long as it ran.
    let resampling = 0;
    const mayBegin = () => {
      const wanted = deps.precedence?.wanted() ?? 0;
      return wanted === 0 || resampling < resamplers.length - wanted - 1;
    };
    async function copyOf(job: PlannedResample, asset: ImageAsset, bytes: Uint8Array) {
      if (resamplers.length > 0) {
        const resampler = await takeIdle();
        try {
          while (!mayBegin()) await deps.precedence!.clear();
          resampling++;
          try {
            return await resampler.call("resampleBytes", [asset, bytes, job.w, job.h], [bytes.buffer]);
          } finally {
            resampling--;
          }
        } catch {
          bytes = await bytesOf(asset); // the ones handed over went with the call
        } finally {
          giveBack(resampler);
        }
      }
      return builder.call("resampleBytes", [asset, bytes, job.w, job.h], [bytes.buffer]);
    }

    async function make(job: PlannedResample, fetched: (bytes: number) => void) {
      const asset = assets.get(job.id)!;
      let bytes: Uint8Array;
      try {
        bytes = await bytesOf(asset);
      } catch {
        return;
      }
      fetched(bytes.byteLength);
      const copy = await copyOf(job, asset, bytes);
      await builder.call("putResampledAsset", [job.id, job.w, job.h, copy.asset, copy.bytes], [copy.bytes.buffer]);
    }

    // Images on their way (from their bytes asked for until their copy is in the builder): two per
    // resampler, and up to four while their bytes stay under bytesAhead.
    const room = 2 * Math.max(1, resamplers.length);
    const bytesAhead = deps.bytesAhead ?? bytesAheadDefault;
    let onTheirWay = 0;
    let bytesOnTheirWay = 0;
    let settled: (() => void) | undefined;
    const mayAsk = () => onTheirWay < room || (onTheirWay < 2 * room && bytesOnTheirWay < bytesAhead);
    void (async () => {
      for (const [k, job] of plan.entries()) {
        while (!mayAsk()) await new Promise<void>((r) => (settled = r));
        if (over()) return;
        onTheirWay++;
        let bytes = 0;
        const fetched = (n: number) => ((bytes = n), (bytesOnTheirWay += n));
        make(job, fetched)
          .then(inBuilder[k].resolve, inBuilder[k].reject)
          .finally(() => {
            onTheirWay--;
            bytesOnTheirWay -= bytes;
            settled?.();
            settled = undefined;
          });
      }
    })();
    return inBuilder.map((copy) => copy.promise);
  }

  async function buildInteriorPdf(book: Book, mode: ExportMode, onProgress: (done: number, total: number) => void) {
    const builder = deps.builder();
    let resamplers: OwnWorker[] = [];
    let over = false;
    try {
      const plan = await builder.call("interiorResamples", [book, mode]);
      if (plan.resamples.length > 0) resamplers = deps.resamplers?.(plan.resamples.length) ?? [];
      const images = distinct(book.pages.map((page) => (page.kind === "image" ? page.image : undefined)));
      const planned = new Set(plan.resamples.map((job) => job.id));
      const assets = new Map(images.map((asset) => [asset.id, asset]));
      const copies = resampleAhead(builder, resamplers, plan.resamples, assets, () => over);
      // What the build embeds as it is. An image it embeds a copy of stands in the builder as its
      // description alone: a shared one stays one asset there, embedded once, and its own bytes
      // never cross to the builder.
      await handOver(builder, images.filter((asset) => !planned.has(asset.id)));
      const described = images.filter((asset) => planned.has(asset.id));
      await Promise.all(described.map((asset) => builder.call("putAsset", [asset, new Uint8Array(0)])));
      await builder.call("beginInteriorBuild", [book, { mode, resample: true }]);
      // Entries up to the next image still on its way, then that image's, as each copy arrives.
      for (const [k, job] of plan.resamples.entries()) {
        await builder.call("addInteriorEntries", [job.entry, onProgress]);
        await copies[k];
      }
      await builder.call("addInteriorEntries", [plan.total, onProgress]);
      return await builder.call("finishInteriorBuild", []);
    } finally {
      over = true;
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
