// The PDF exports end to end over the node engine: proposed names, the interior and cover files,
// resampling ahead on several workers, and the other flows while a build runs.
import { beforeAll, describe, expect, it } from "vitest";
import type { Book, OwnWorker, Page, WorkerCalls } from "../../../engine/client";
import { createAssets, type Assets } from "../assets/assets";
import { createExporter } from "../assets/exporter";
import { createPrecedence } from "../assets/precedence";
import { fakeEditor, fakeNative, freshNodeEngine, nodeEngine, nodeWorker, type NodeEngine } from "../testing/nodeEngine";
import { png } from "../testing/images";
import { exportCover, exportInterior } from "./exports";
import { importImages } from "./importImages";
import { pickCoverImage } from "./pickCoverImage";
import { openProject } from "./project";

let engine: NodeEngine;
beforeAll(async () => {
  engine = await nodeEngine();
});

const templates = (n: number): Page[] =>
  Array.from({ length: n }, (_, i) => ({ id: `t${i}`, kind: "template", name: "Lined", template: "lined" }));
const bookWith = (fields: Partial<Book>): Book => ({ ...engine.newBook(), ...fields });

// Each export's builder a fresh instance of the engine, as a worker of its own is; the resamplers
// keep nothing, so two instances serve every test.
let resamplerEngines: Promise<NodeEngine>[];
beforeAll(() => {
  resamplerEngines = [freshNodeEngine(), freshNodeEngine()];
});

function setUp(book: Book, files: Record<string, Uint8Array | string> = {}, resamplerCount = 2) {
  const native = fakeNative(files);
  const worker = nodeWorker(engine);
  const editor = fakeEditor(book);
  const builders: ReturnType<typeof nodeWorker>[] = [];
  const resamplers: ReturnType<typeof nodeWorker>[] = [];
  // Set: every build (not its preparation) waits for it.
  let held: Promise<void> | undefined;
  const exporter = createExporter({
    worker,
    builder: () => {
      const builder = nodeWorker(freshNodeEngine());
      builder.gate = held;
      builder.gated = (fn) => /^build|Interior(Build|Entries)$/.test(fn);
      builders.push(builder);
      return builder;
    },
    resamplers: () => {
      const set = resamplerEngines.slice(0, resamplerCount).map((e) => nodeWorker(e));
      resamplers.push(...set);
      return set;
    },
  });
  const deps = { dialogs: native.dialogs, files: native.files, exporter, filters: engine, editor: editor.setters };
  const assets = createAssets({ worker, engine, readFileBytes: native.readFileBytes, displayHandle: () => "blob:x" });
  const holdBuilds = () => {
    let release!: () => void;
    held = new Promise((r) => (release = r));
    return release;
  };
  return { native, worker, builders, resamplers, editor, deps, assets, holdBuilds };
}

describe("proposed names", () => {
  it.each([
    ["", "book-interior-KDP.pdf", "book-digital.pdf", "book-cover-KDP.pdf"],
    ["   ", "book-interior-KDP.pdf", "book-digital.pdf", "book-cover-KDP.pdf"],
    ["Cats & Dogs: Vol. 2", "Cats  Dogs Vol 2-interior-KDP.pdf", "Cats  Dogs Vol 2-digital.pdf", "Cats  Dogs Vol 2-cover-KDP.pdf"],
  ])("title %j", async (title, kdp, digital, cover) => {
    const t = setUp(bookWith({ title, pages: templates(24), cover: { ...engine.newBook().cover, front: { id: "f", mime: "image/jpeg", pxW: 1, pxH: 1, url: "" } } }));
    t.native.answers.push(null, null, null);
    await exportInterior(t.deps, t.editor.state.book, [], "kdp");
    await exportInterior(t.deps, t.editor.state.book, [], "digital");
    await exportCover(t.deps, t.editor.state.book);
    expect(t.native.asked.map((a) => a.options)).toEqual([kdp, digital, cover].map((defaultPath) => ({
      defaultPath,
      filters: [{ name: "PDF", extensions: ["pdf"] }],
    })));
    // cancelled: nothing shown, nothing written
    expect([t.editor.state.busyLog, t.editor.state.toasts, t.native.writes]).toEqual([[], [], []]);
  });
});

describe("the interior export", () => {
  it("reports every page while it builds, then the file and its size", async () => {
    const t = setUp(bookWith({ title: "Thirty", pages: templates(30) }));
    t.native.answers.push("/home/ann/Books/Thirty.pdf");
    await exportInterior(t.deps, t.editor.state.book, [], "kdp");
    const pdf = t.native.fs.get("/home/ann/Books/Thirty.pdf")!;
    expect(new TextDecoder().decode(pdf.slice(0, 5))).toBe("%PDF-");
    expect(t.editor.state.busyLog).toEqual([
      "Building PDF\u2026",
      ...Array.from({ length: 30 }, (_, i) => `Building PDF\u2026 ${i + 1}/30`),
      null,
    ]);
    const mb = Math.floor((pdf.length * 10 + 524288) / 1048576);
    expect(t.editor.state.toasts).toEqual([`Saved Thirty.pdf (${Math.floor(mb / 10)}.${mb % 10} MB)`]);
  });

  it("stops before any dialog while the book has errors, in the kdp mode only", async () => {
    const book = bookWith({ pages: templates(3) });
    const errors = engine.preflight(book).filter((c) => c.level === "error");
    const t = setUp(book);
    t.native.answers.push("/home/ann/d.pdf");
    await exportInterior(t.deps, book, errors, "kdp");
    expect(t.native.asked).toEqual([]);
    expect(t.editor.state.toasts).toEqual(["Fix the errors before exporting for KDP."]);
    await exportInterior(t.deps, book, errors, "digital");
    expect(t.native.writes.map((w) => w.path)).toEqual(["/home/ann/d.pdf"]);
  });

  it.each([
    ["the build", (t: ReturnType<typeof setUp>) => void (t.editor.state.book.pages[0].image = { id: "gone", mime: "image/jpeg", pxW: 10, pxH: 10, url: "" }), /^Export failed: Error: /],
    ["the write", (t: ReturnType<typeof setUp>) => void (t.native.failWritesWith = "forbidden path: /x.pdf"), /^Export failed: forbidden path: \/x\.pdf$/],
  ])("a failure of %s shows its text and clears the busy box", async (_, breakIt, toast) => {
    const t = setUp(bookWith({ pages: [{ id: "i", kind: "image", name: "i.png", path: "/i.png" }, ...templates(2)] }));
    breakIt(t);
    t.native.answers.push("/x.pdf");
    await exportInterior(t.deps, t.editor.state.book, [], "digital");
    expect(t.editor.state.toasts).toHaveLength(1);
    expect(t.editor.state.toasts[0]).toMatch(toast);
    expect(t.editor.state.busyLog.at(-1)).toBe(null);
    expect(t.native.fs.has("/x.pdf")).toBe(false);
  });

  it("builds the Book of the press although the title changes meanwhile", async () => {
    const t = setUp(bookWith({ title: "Before", pages: templates(24) }));
    const pressed = t.editor.state.book;
    t.native.answers.push("/home/ann/b.pdf");
    const release = t.holdBuilds();
    const running = exportInterior(t.deps, pressed, [], "kdp");
    await new Promise((r) => setTimeout(r, 5));
    t.editor.state.book = { ...t.editor.state.book, title: "After" };
    release();
    await running;
    const text = new TextDecoder("latin1").decode(t.native.fs.get("/home/ann/b.pdf")!);
    // the PDF's Info title, as UTF-16BE with its byte-order mark
    const infoTitle = (title: string) =>
      `/Title <FEFF${[...title].map((c) => c.charCodeAt(0).toString(16).toUpperCase().padStart(4, "0")).join("")}>`;
    expect(text).toContain(infoTitle("Before"));
    expect(text).not.toContain(infoTitle("After"));
  });
});

describe("the cover", () => {
  it("asks for a front image first, then writes the file", async () => {
    const t = setUp(bookWith({ title: "Moths", pages: templates(24) }), { "/home/ann/front.png": png(40, 60) });
    await exportCover(t.deps, t.editor.state.book);
    expect(t.editor.state.toasts).toEqual(["Add a front cover image first."]);

    t.native.answers.push("/home/ann/front.png");
    await pickCoverImage({ dialogs: t.native.dialogs, assets: t.assets, filters: engine, editor: t.editor.setters }, "front");
    expect(t.editor.state.book.cover.frontPath).toBe("/home/ann/front.png");
    expect(t.editor.state.book.cover.front?.pxW).toBe(40);

    t.native.answers.push("/home/ann/Moths-cover-KDP.pdf");
    await exportCover(t.deps, t.editor.state.book);
    expect(t.editor.state.busyLog).toEqual(["Building cover\u2026", null]);
    expect(t.editor.state.toasts.at(-1)).toBe("Saved Moths-cover-KDP.pdf");
    expect(t.native.fs.has("/home/ann/Moths-cover-KDP.pdf")).toBe(true);
  });

  it.each([
    ["an undecodable file", "/home/ann/bad.png"],
    ["a missing file", "/home/ann/none.png"],
    ["a list of paths", ["/home/ann/bad.png"]],
    ["a cancelled dialog", null],
  ])("a pick of %s changes nothing and shows nothing", async (_, answer) => {
    const t = setUp(bookWith({}), { "/home/ann/bad.png": new Uint8Array([9, 9, 9]) });
    const before = t.editor.state.book;
    t.native.answers.push(answer);
    await pickCoverImage({ dialogs: t.native.dialogs, assets: t.assets, filters: engine, editor: t.editor.setters }, "back");
    expect(t.editor.state.book).toBe(before);
    expect([t.editor.state.busyLog, t.editor.state.toasts]).toEqual([[], []]);
  });
});

// Pages of images stored in the engine worker: the first two share an asset, as a duplicated
// page does.
function imagePages(sizes: [number, number][]): Page[] {
  const assets = sizes.map(([w, h], i) => engine.importImageBytes(`/art/${i}.png`, png(w, h, [20 * i, 90, 200])));
  return [assets[0], ...assets].map((image, i) => ({ id: `i${i}`, kind: "image", name: `${i}.png`, path: `/art/${i}.png`, image }));
}

const pdfPageCount = (pdf: Uint8Array) => new TextDecoder("latin1").decode(pdf).match(/\/Type\s*\/Page\b(?!s)/g)?.length;

describe("the interior's images resampled ahead on several workers", () => {
  // On a 5 × 8 in page: 1500 × 2000 is resampled for KDP's safe area, 1300 × 1800 is near enough
  // its size, 2000 × 1500 is resampled in both modes.
  const book = () =>
    bookWith({
      trim: "5x8",
      blankAfterEach: true,
      pages: [...imagePages([[1500, 2000], [1300, 1800], [2000, 1500]]), ...templates(2)],
    });
  const failing = { call: () => Promise.reject(new RangeError("out of memory")), close() {} };

  it.each([
    ["kdp", "two resamplers", 2, 2],
    ["digital", "two resamplers", 2, 1],
    ["kdp", "one resampler", 1, 2],
    ["kdp", "resamplers that fail, so the builder resamples", "failing", 0],
  ] as const)("%s with %s gives the one-at-a-time build's file, byte for byte", async (mode, _, resamplers, resampledAhead) => {
    const b = book();
    const alone = engine.buildInteriorPdf(b, { mode, resample: true });
    const t = setUp(b, {}, resamplers === "failing" ? 0 : resamplers);
    const exporter =
      resamplers === "failing"
        ? createExporter({ worker: t.worker, builder: () => nodeWorker(freshNodeEngine()), resamplers: () => [failing, failing] })
        : t.deps.exporter;
    const progress: string[] = [];
    const pdf = await exporter.buildInteriorPdf(b, mode, (done, total) => progress.push(`${done}/${total}`));
    expect(pdf.length).toBe(alone.length);
    expect(Buffer.from(pdf).equals(Buffer.from(alone))).toBe(true);
    // every entry once, in order: 4 images, each with a blank after it, then 2 templates
    expect(progress).toEqual(Array.from({ length: 10 }, (_, i) => `${i + 1}/10`));
    expect(t.resamplers.flatMap((r) => r.calls).filter((fn) => fn === "resampleBytes")).toHaveLength(resampledAhead);
    expect(t.builders.every((w) => w.closed) && t.resamplers.every((w) => w.closed)).toBe(true);
  }, 30_000);

  it("builds the entries before an image still being resampled, and takes its copy once it comes", async () => {
    const b = book();
    const alone = engine.buildInteriorPdf(b, { mode: "kdp", resample: true });
    const last = b.pages[3].image!;
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    const inner = nodeWorker(await resamplerEngines[0]);
    // the copy of the third image (entry 6) waits until released
    const resampler: OwnWorker = {
      call: (fn, args) => ((args[0] as { id?: string }).id === last.id ? held.then(() => inner.call(fn, args)) : inner.call(fn, args)),
      close() {},
    };
    const handed: number[] = [];
    const t = setUp(b);
    const exporter = createExporter({
      worker: t.worker,
      builder: () => {
        const builder = nodeWorker(freshNodeEngine());
        const call = builder.call;
        // what the builder is handed of the images' own bytes
        builder.call = (fn, args) => {
          if (fn === "putAsset") handed.push((args[1] as Uint8Array).length);
          return call(fn, args);
        };
        return builder;
      },
      resamplers: () => [resampler],
    });
    const progress: number[] = [];
    const building = exporter.buildInteriorPdf(b, "kdp", (done) => progress.push(done));
    while (progress.length < 6) await new Promise((r) => setTimeout(r, 1));
    await new Promise((r) => setTimeout(r, 50));
    expect(progress).toEqual([1, 2, 3, 4, 5, 6]);
    release();
    expect(Buffer.from(await building).equals(Buffer.from(alone))).toBe(true);
    expect(progress).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    // the 1300 × 1800 image as it is; the two resampled ones only as their descriptions
    expect(handed.map((n) => n > 0)).toEqual([true, false, false]);
  }, 30_000);

  it.each([
    ["under the bytes allowed ahead, four per resampler", Infinity, 4],
    ["past them, two per resampler", 0, 2],
  ])("asks for the bytes of images ahead of the resampler: %s", async (_, bytesAhead, asked) => {
    const b = bookWith({ trim: "5x8", pages: imagePages([[1500, 2000], [2000, 1500], [1600, 2100], [1700, 2200], [1550, 2050], [1650, 2150]]) });
    const alone = engine.buildInteriorPdf(b, { mode: "kdp", resample: true });
    const t = setUp(b);
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    const inner = nodeWorker(await resamplerEngines[0]);
    // No copy is made until released, so every image asked for meanwhile waits on its way.
    const resampler: OwnWorker = { call: (fn, args) => held.then(() => inner.call(fn, args)), close() {} };
    const exporter = createExporter({ worker: t.worker, builder: () => nodeWorker(freshNodeEngine()), resamplers: () => [resampler], bytesAhead });
    const building = exporter.buildInteriorPdf(b, "kdp", () => {});
    await new Promise((r) => setTimeout(r, 200));
    expect(t.worker.calls.filter((fn) => fn === "assetBytes")).toHaveLength(asked);
    release();
    expect(Buffer.from(await building).equals(Buffer.from(alone))).toBe(true);
    expect(t.worker.calls.filter((fn) => fn === "assetBytes")).toHaveLength(6);
  }, 30_000);

  it("makes the cover on a worker of its own, as the engine worker would", async () => {
    // the front panel of a 5 × 8 in book needs 1538 pixels across
    const [front] = imagePages([[1700, 2500]]).map((p) => p.image!);
    const b = bookWith({ trim: "5x8", pages: templates(24), cover: { ...engine.newBook().cover, front } });
    const t = setUp(b);
    const pdf = await t.deps.exporter.buildCoverPdf(b);
    expect(Buffer.from(pdf).equals(Buffer.from(engine.buildCoverPdf(b, { resample: true })))).toBe(true);
    expect(t.builders.map((w) => [w.calls.includes("buildCoverPdf"), w.closed])).toEqual([[true, true]]);
    expect(t.worker.calls).not.toContain("buildCoverPdf");
  });
});

describe("other work while an export builds", () => {
  // Each starts once the export's build is under way and holds it there, and must end meanwhile:
  // the engine worker answers one call at a time, so work waiting behind the build would not.
  const project = (path: string) =>
    JSON.stringify({ ...engine.newBook(), title: "Opened", pages: [{ id: "o", kind: "image", name: "o.png", path }] });
  const overlaps: [string, (t: ReturnType<typeof setUp>) => Promise<unknown>, (t: ReturnType<typeof setUp>) => void][] = [
    [
      "a one-file import",
      (t) => {
        t.native.answers.push(["/art/new.png"]);
        return importImages({ dialogs: t.native.dialogs, assets: t.assets, filters: engine, newPageId: engine.newPageId, editor: t.editor.setters });
      },
      (t) => expect(t.editor.state.toasts.at(-1)).toBe("Added 1 page"),
    ],
    [
      "an open",
      (t) => {
        t.native.answers.push("/home/ann/opened.pelmora");
        return openProject({ worker: t.worker, dialogs: t.native.dialogs, files: t.native.files, assets: t.assets, filters: engine, editor: t.editor.setters });
      },
      (t) => expect([t.editor.state.book.title, t.editor.state.toasts.at(-1)]).toEqual(["Opened", "Project opened"]),
    ],
    [
      "a cover pick",
      (t) => {
        t.native.answers.push("/art/new.png");
        return pickCoverImage({ dialogs: t.native.dialogs, assets: t.assets, filters: engine, editor: t.editor.setters }, "front");
      },
      (t) => expect(t.editor.state.book.cover.front?.pxW).toBe(30),
    ],
    [
      "a template rendering",
      (t) => t.assets.renderTemplate("dots", t.editor.state.book, 24),
      () => {},
    ],
  ];

  it.each(overlaps)("%s ends first, and the export still writes the Book of the press", async (_, start, check) => {
    const files = { "/art/new.png": png(30, 40), "/home/ann/opened.pelmora": project("/art/new.png") };
    const t = setUp(bookWith({ title: "Pressed", trim: "5x8", pages: [...imagePages([[1500, 2000]]), ...templates(22)] }), files);
    const pressed = t.editor.state.book;
    const release = t.holdBuilds();
    t.native.answers.push("/home/ann/pressed.pdf");
    let exported = false;
    const exporting = exportInterior(t.deps, pressed, [], "kdp").then(() => (exported = true));
    while (!t.builders[0]?.calls.includes("beginInteriorBuild")) await new Promise((r) => setTimeout(r, 1));

    await start(t);
    expect(exported).toBe(false);
    check(t);

    release();
    await exporting;
    expect(t.editor.state.toasts.at(-1)).toMatch(/^Saved pressed\.pdf \(/);
    expect(pdfPageCount(t.native.fs.get("/home/ann/pressed.pdf")!)).toBe(engine.printPageCount(pressed));
  });
});

describe("work someone waits for, ahead of an export's resampling", () => {
  // Three images KDP resamples, on one resampler, so that each resampling begins after the one
  // before; the asset service's call of the kind held waits for a gate, the exporter's go on.
  it.each([
    ["a template rendering", "renderTemplateWithCopy", (assets: Assets, b: Book) => assets.renderTemplate("dots", b, 24)],
    ["a one-file import", "importImageBytes", (assets: Assets) => assets.importImage("/art/new.png")],
  ] as const)("%s asked while an export resamples is answered before the export's remaining resamplings", async (_, held, ask) => {
    const b = bookWith({ trim: "5x8", pages: imagePages([[1500, 2000], [2000, 1500], [1600, 2100]]) });
    const alone = engine.buildInteriorPdf(b, { mode: "kdp", resample: true });
    const events: string[] = [];
    const worker = nodeWorker(engine);
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const served: WorkerCalls = { call: (fn, args) => (fn === held ? gate.then(() => worker.call(fn, args)) : worker.call(fn, args)) };
    // the first resampling begins, and runs once the call is made
    let asked!: () => void;
    const made = new Promise<void>((r) => (asked = r));
    const inner = nodeWorker(await resamplerEngines[0]);
    const resampler: OwnWorker = {
      call: (fn, args) => (events.push(fn), made.then(() => inner.call(fn, args))),
      close() {},
    };
    const precedence = createPrecedence();
    const native = fakeNative({ "/art/new.png": png(30, 40) });
    const assets = createAssets({ worker: served, engine, readFileBytes: native.readFileBytes, displayHandle: () => "blob:x", precedence });
    const exporter = createExporter({ worker, builder: () => nodeWorker(freshNodeEngine()), resamplers: () => [resampler], precedence });
    const building = exporter.buildInteriorPdf(b, "kdp", () => {});
    while (events.length === 0) await new Promise((r) => setTimeout(r, 1));
    const answered = ask(assets, b).then(() => events.push("answered"));
    asked();
    await new Promise((r) => setTimeout(r, 100)); // the resampling begun ends meanwhile
    release();
    await answered;
    expect(Buffer.from(await building).equals(Buffer.from(alone))).toBe(true);
    // three images, the first on two pages: each resampled once
    expect(events).toEqual(["resampleBytes", "answered", "resampleBytes", "resampleBytes"]);
  }, 30_000);

  it.each([
    ["a drawing or a one-file import, on one core,", 2, 1],
    ["an import of several files, on every core it can have,", 0, Infinity],
  ])("%s leaves %i of four resamplers taking images while it runs, and all four once it has settled", async (_, whileHeld, cores) => {
    const sizes: [number, number][] = [[1500, 2000], [2000, 1500], [1600, 2100], [1700, 2200], [1550, 2050], [1650, 2150]];
    const b = bookWith({ trim: "5x8", pages: imagePages(sizes) });
    const alone = engine.buildInteriorPdf(b, { mode: "kdp", resample: true });
    const precedence = createPrecedence();
    let release!: () => void;
    const work = precedence.ahead(() => new Promise<void>((r) => (release = r)), cores);
    let running = 0;
    const atOnce = { held: 0, after: 0 };
    let phase: keyof typeof atOnce = "held";
    const inners = await Promise.all(resamplerEngines);
    const resamplers: OwnWorker[] = [0, 1, 2, 3].map((i) => {
      const inner = nodeWorker(inners[i % 2]);
      return {
        async call(fn, args) {
          atOnce[phase] = Math.max(atOnce[phase], ++running);
          // One taken while the work runs is still busy when it settles; each lasts long enough
          // for the others to begin.
          if (phase === "held") await work;
          await new Promise((r) => setTimeout(r, 20));
          try {
            return await inner.call(fn, args);
          } finally {
            running--;
          }
        },
        close() {},
      };
    });
    const exporter = createExporter({ worker: nodeWorker(engine), builder: () => nodeWorker(freshNodeEngine()), resamplers: () => resamplers, precedence });
    const building = exporter.buildInteriorPdf(b, "kdp", () => {});
    await new Promise((r) => setTimeout(r, 300));
    phase = "after";
    release();
    await work;
    expect(Buffer.from(await building).equals(Buffer.from(alone))).toBe(true);
    expect(atOnce).toEqual({ held: whileHeld, after: 4 });
  }, 30_000);
});
