// The asset service over the node engine as its workers: template renderings shared and skipped,
// the grid's display copies, and imports checked on checker workers.
import { beforeAll, describe, expect, it } from "vitest";
import { jpeg } from "../testing/images";
import { nodeCheckers, nodeEngine, nodeWorker, type NodeEngine } from "../testing/nodeEngine";
import { createAssets } from "./assets";

let engine: NodeEngine;
beforeAll(async () => {
  engine = await nodeEngine();
});

function setUp() {
  const worker = nodeWorker(engine);
  let made = 0;
  const assets = createAssets({ worker, engine, readFileBytes: async () => new Uint8Array(), displayHandle: () => `blob:${++made}` });
  return { worker, assets, made: () => made };
}

describe("template renderings for the views", () => {
  it("share one drawing and one display handle per cache key, whatever the pages", async () => {
    const t = setUp();
    const book = { ...engine.newBook(), title: "Shared" };
    const long = { ...book, pages: Array.from({ length: 50 }, (_, i) => ({ id: `p${i}`, kind: "template", name: "x", template: "lined" })) };
    const [a, b] = await Promise.all([t.assets.renderTemplate("lined", book, 10), t.assets.renderTemplate("lined", long, 20)]);
    const c = await t.assets.renderTemplate("lined", book, 30);
    expect(t.worker.calls).toEqual(["renderTemplateWithCopy"]);
    expect([b, c]).toEqual([a, a]);
    expect(a.url).toBe("blob:1");
  });

  it("skips a drawing nobody waits for any more, and draws it again when asked", async () => {
    const t = setUp();
    const first = { ...engine.newBook(), title: "M" };
    const stale = { ...first, title: "Mo" };
    const latest = { ...first, title: "Mot" };
    const gone = new AbortController();
    const drawn = t.assets.renderTemplate("title", first, 1);
    const skipped = t.assets.renderTemplate("title", stale, 1, gone.signal);
    gone.abort();
    const wanted = t.assets.renderTemplate("title", latest, 1);
    await expect(skipped).rejects.toMatchObject({ name: "AbortError" });
    await Promise.all([drawn, wanted]);
    expect(t.worker.calls).toHaveLength(2);
    await t.assets.renderTemplate("title", stale, 1);
    expect(t.worker.calls).toHaveLength(3);
  });

  it("keeps one display handle per asset id, also for a cached rendering seen again", async () => {
    const t = setUp();
    const rendered = engine.renderTemplate("grid", { ...engine.newBook(), title: "Handles" }, 5);
    const [x, y] = await Promise.all([t.assets.withDisplayHandle(rendered), t.assets.withDisplayHandle({ ...rendered })]);
    expect([x.url, y.url, t.made()]).toEqual(["blob:1", "blob:1", 1]);
  });
});

describe("small display copies for the grid", () => {
  // The copier is its own node worker; every display handle made is kept with the bytes it shows.
  let wide: Uint8Array, tall: Uint8Array;
  beforeAll(() => {
    [wide, tall] = [jpeg(engine, 1200, 900), jpeg(engine, 900, 1200)];
  });

  function copySetUp() {
    const worker = nodeWorker(engine);
    const copier = nodeWorker(engine);
    const shown: Blob[] = [];
    const revoked: string[] = [];
    const assets = createAssets({
      worker,
      copier: () => copier,
      engine,
      readFileBytes: async () => wide.slice(),
      displayHandle: (blob) => `blob:${shown.push(blob)}`,
      revokeHandle: (url) => revoked.push(url),
    });
    const pixels = async (url: string) => {
      const copy = engine.importImageBytes("/copy.jpg", new Uint8Array(await shown[Number(url.slice(5)) - 1].arrayBuffer()));
      return [copy.pxW, copy.pxH];
    };
    return { worker, copier, assets, pixels, shown, revoked };
  }

  it("makes one copy per asset and size, fitted into the size asked, in the copier, and keeps the full handle", async () => {
    const t = copySetUp();
    const asset = await t.assets.importImage("/art/wide.jpg");
    const [a, b] = await Promise.all([t.assets.displayCopy(asset, 512), t.assets.displayCopy({ ...asset }, 512)]);
    expect(a).toBe(b);
    expect(a).not.toBe(asset.url);
    expect(await t.assets.displayCopy(asset, 512)).toBe(a);
    const c = await t.assets.displayCopy(asset, 256);
    expect(c).not.toBe(a);
    expect(await Promise.all([a, c, asset.url].map(t.pixels))).toEqual([
      [512, 384],
      [256, 192],
      [1200, 900],
    ]);
    expect(t.copier.calls).toEqual(["displayCopy", "displayCopy"]);
  });

  it("takes the copies an import's checkers made on the way, at the size the grid asked for then", async () => {
    const t = copySetUp();
    const pool = nodeCheckers(engine, 2);
    const checked = createAssets({
      worker: t.worker,
      checkers: pool.start,
      copier: () => t.copier,
      engine,
      readFileBytes: async () => tall.slice(),
      displayHandle: (blob) => `blob:${t.shown.push(blob)}`,
      copyLongest: () => 256,
    });
    const assets = await checked.importInOrder(["/art/1.jpg", "/art/2.jpg", "/art/3.jpg"], false);
    const copies = await Promise.all(assets.map((a) => checked.displayCopy(a!, 256)));
    expect(await Promise.all(copies.map(t.pixels))).toEqual(Array(3).fill([192, 256]));
    expect(t.copier.calls).toEqual([]);
    // a window moved to a screen of two pixels a point asks for larger ones
    expect(await t.pixels(await checked.displayCopy(assets[0]!, 512))).toEqual([384, 512]);
    expect(t.copier.calls).toEqual(["displayCopy"]);
  });

  it("takes a template rendering's copy and full handle from the call that drew it", async () => {
    const t = copySetUp();
    const rendering = await t.assets.renderTemplate("dots", { ...engine.newBook(), trim: "5x8" }, 24);
    expect(await t.pixels(await t.assets.displayCopy(rendering, 512))).toEqual([320, 512]);
    expect(await t.pixels(rendering.url)).toEqual([1500, 2400]);
    expect([t.worker.calls, t.copier.calls]).toEqual([["renderTemplateWithCopy"], []]);
  });

  it("revokes a copy's handle once no cell holds it, and hands out a new one of the same copy later", async () => {
    const t = copySetUp();
    const asset = await t.assets.importImage("/art/wide.jpg");
    const [cell, duplicate] = [new AbortController(), new AbortController()];
    const a = await t.assets.displayCopy(asset, 512, cell.signal);
    expect(await t.assets.displayCopy(asset, 512, duplicate.signal)).toBe(a);
    cell.abort();
    expect(t.revoked).toEqual([]);
    duplicate.abort();
    expect(t.revoked).toEqual([a]);

    const again = await t.assets.displayCopy(asset, 512, new AbortController().signal);
    expect(again).not.toBe(a);
    expect(await t.pixels(again)).toEqual([512, 384]);
    expect(t.copier.calls).toEqual(["displayCopy"]);

    // the full handle shown for a picture no larger than a copy stays
    const rendered = engine.renderTemplate("blank", { ...engine.newBook(), trim: "5x8" }, 24);
    const small = await t.assets.withDisplayHandle(engine.resampleImage(rendered, 300, 480));
    const gone = new AbortController();
    expect(await t.assets.displayCopy(small, 512, gone.signal)).toBe(small.url);
    gone.abort();
    expect(t.revoked).toEqual([a]);
  });

  it("shows a picture no larger than a copy as it is", async () => {
    const t = copySetUp();
    const rendered = engine.renderTemplate("blank", { ...engine.newBook(), trim: "5x8" }, 24);
    const small = await t.assets.withDisplayHandle(engine.resampleImage(rendered, 300, 480));
    expect(await t.assets.displayCopy(small, 512)).toBe(small.url);
    expect(t.copier.calls).toEqual([]);
  });

  it("skips a copy nobody waits for any more, and makes it when asked again", async () => {
    const t = copySetUp();
    const [first, second] = [await t.assets.importImage("/art/1.jpg"), await t.assets.importImage("/art/2.jpg")];
    const gone = new AbortController();
    const made = t.assets.displayCopy(first, 512);
    const skipped = t.assets.displayCopy(second, 512, gone.signal);
    gone.abort();
    await expect(skipped).rejects.toMatchObject({ name: "AbortError" });
    await made;
    expect(t.copier.calls).toEqual(["displayCopy"]);
    await t.assets.displayCopy(second, 512);
    expect(t.copier.calls).toEqual(["displayCopy", "displayCopy"]);
  });
});

describe("importing several files with checkers", () => {
  // Ten JPEGs (the fourth cut short, so that its data ends early) read from a fake disk that logs
  // every read; the engine worker logs each import as it starts. The checkers start once `started`
  // settles, when given.
  function checkedSetUp(checkerCount: number, started?: Promise<void>) {
    const good = jpeg(engine, 24, 16);
    const paths = Array.from({ length: 10 }, (_, i) => `/art/${i}.jpg`);
    const files = new Map(paths.map((p, i) => [p, i === 3 ? good.slice(0, -30) : good]));
    const events: string[] = [];
    const worker = nodeWorker(engine);
    const importing = worker.call.bind(worker);
    worker.call = (fn, args) => {
      if (fn.startsWith("import")) events.push(`${fn} ${args[0]}`);
      return importing(fn, args);
    };
    const pool = nodeCheckers(engine, checkerCount, started);
    const assets = createAssets({
      worker,
      checkers: pool.start,
      engine,
      readFileBytes: async (path) => (events.push(`read ${path}`), files.get(path)!.slice()),
      displayHandle: () => "blob:x",
    });
    // How far the reads ran ahead of the imports at most.
    const lead = () => {
      let reads = 0, imports = 0, most = 0;
      for (const e of events) {
        if (e.startsWith("read")) most = Math.max(most, ++reads - imports);
        else imports++;
      }
      return most;
    };
    return { paths, events, pool, assets, lead };
  }

  it("walks every file in a checker and reads only frame headers in the engine worker", async () => {
    const t = checkedSetUp(2);
    const outcomes = await t.assets.importInOrder(t.paths, true);
    expect(outcomes.map((a) => a && [a.pxW, a.pxH])).toEqual([[24, 16], [24, 16], [24, 16], null, ...Array(6).fill([24, 16])]);
    expect(t.events.filter((e) => !e.startsWith("read"))).toEqual(
      t.paths.filter((_, i) => i !== 3).map((p) => `importCheckedImageBytes ${p}`),
    );
    const checked = t.pool.started[0].flatMap((c) => c.calls);
    expect(checked).toEqual(Array(10).fill("checkImageBytesWithCopy"));
    expect(t.pool.started[0].every((c) => c.calls.length > 0)).toBe(true);
    expect(t.lead()).toBeLessThanOrEqual(2 * 2 + 1);
    expect(t.pool.closed).toBe(2);
  });

  it("imports the files itself, checking each, until a checker has started", async () => {
    let start!: () => void;
    const t = checkedSetUp(2, new Promise<void>((resolve) => (start = resolve)));
    const importing = t.assets.importInOrder(t.paths, true);
    while (t.events.filter((e) => e.startsWith("import")).length < 3) await new Promise((r) => setTimeout(r, 1));
    start();
    const outcomes = await importing;
    expect(outcomes.map((a) => a && [a.pxW, a.pxH])).toEqual([[24, 16], [24, 16], [24, 16], null, ...Array(6).fill([24, 16])]);
    const imports = t.events.filter((e) => !e.startsWith("read"));
    const alone = imports.filter((e) => e.startsWith("importImageBytes")).length;
    expect(alone).toBeGreaterThanOrEqual(3);
    expect(imports).toEqual(
      t.paths.flatMap((p, i) => (i < alone ? [`importImageBytes ${p}`] : i === 3 ? [] : [`importCheckedImageBytes ${p}`])),
    );
    expect(t.pool.closed).toBe(2);
  });

  it("imports every file itself when its checkers stop before they start", async () => {
    const stopped = Promise.reject(new Error("the engine worker stopped"));
    stopped.catch(() => {});
    const t = checkedSetUp(2, stopped);
    const outcomes = await t.assets.importInOrder(t.paths, true);
    expect(outcomes.map((a) => a && [a.pxW, a.pxH])).toEqual([[24, 16], [24, 16], [24, 16], null, ...Array(6).fill([24, 16])]);
    expect(t.events.filter((e) => !e.startsWith("read"))).toEqual(t.paths.map((p) => `importImageBytes ${p}`));
    expect(t.pool.started[0].flatMap((c) => c.calls)).toEqual([]);
    expect(t.pool.closed).toBe(2);
  });

  it("stops at the first refusal unless told to keep going, and closes its checkers", async () => {
    const t = checkedSetUp(3);
    await expect(t.assets.importInOrder(t.paths, false)).rejects.toThrow("JPEG image damaged: scan data ends early");
    expect(t.events.filter((e) => !e.startsWith("read"))).toEqual(t.paths.slice(0, 3).map((p) => `importCheckedImageBytes ${p}`));
    expect(t.pool.closed).toBe(3);
  });

  it("starts no checkers for a single file", async () => {
    const t = checkedSetUp(2);
    const [asset] = await t.assets.importInOrder(t.paths.slice(0, 1), false);
    expect(asset?.pxW).toBe(24);
    expect(t.pool.started).toEqual([]);
    expect(t.events).toEqual(["read /art/0.jpg", "importImageBytes /art/0.jpg"]);
  });
});
