import { beforeAll, describe, expect, it } from "vitest";
import { nodeEngine, nodeWorker, type NodeEngine } from "../testing/nodeEngine";
import { createArtwork } from "./artwork";

let engine: NodeEngine;
beforeAll(async () => {
  engine = await nodeEngine();
});

function setUp() {
  const worker = nodeWorker(engine);
  let made = 0;
  const artwork = createArtwork({ worker, engine, readFileBytes: async () => new Uint8Array(), displayHandle: () => `blob:${++made}` });
  return { worker, artwork, made: () => made };
}

describe("template renderings for the views", () => {
  it("share one drawing and one display handle per cache key, whatever the pages", async () => {
    const t = setUp();
    const book = { ...engine.newBook(), title: "Shared" };
    const long = { ...book, pages: Array.from({ length: 50 }, (_, i) => ({ id: `p${i}`, kind: "template", name: "x", template: "lined" })) };
    const [a, b] = await Promise.all([t.artwork.renderTemplate("lined", book, 10), t.artwork.renderTemplate("lined", long, 20)]);
    const c = await t.artwork.renderTemplate("lined", book, 30);
    expect(t.worker.calls).toEqual(["renderTemplate", "assetBytes"]);
    expect([b, c]).toEqual([a, a]);
    expect(a.url).toBe("blob:1");
  });

  it("skips a drawing nobody waits for any more, and draws it again when asked", async () => {
    const t = setUp();
    const first = { ...engine.newBook(), title: "M" };
    const stale = { ...first, title: "Mo" };
    const latest = { ...first, title: "Mot" };
    const gone = new AbortController();
    const drawn = t.artwork.renderTemplate("title", first, 1);
    const skipped = t.artwork.renderTemplate("title", stale, 1, gone.signal);
    gone.abort();
    const wanted = t.artwork.renderTemplate("title", latest, 1);
    await expect(skipped).rejects.toMatchObject({ name: "AbortError" });
    await Promise.all([drawn, wanted]);
    expect(t.worker.calls.filter((c) => c === "renderTemplate")).toHaveLength(2);
    await t.artwork.renderTemplate("title", stale, 1);
    expect(t.worker.calls.filter((c) => c === "renderTemplate")).toHaveLength(3);
  });

  it("keeps one display handle per asset id, also for a cached rendering seen again", async () => {
    const t = setUp();
    const rendered = engine.renderTemplate("grid", { ...engine.newBook(), title: "Handles" }, 5);
    const [x, y] = await Promise.all([t.artwork.withDisplayHandle(rendered), t.artwork.withDisplayHandle({ ...rendered })]);
    expect([x.url, y.url, t.made()]).toEqual(["blob:1", "blob:1", 1]);
  });
});
