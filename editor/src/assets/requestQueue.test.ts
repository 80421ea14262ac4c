// The request queue on its own: order, one answer per key, failures asked anew, skipped requests.
import { describe, expect, it } from "vitest";
import { createRequestQueue } from "./requestQueue";

// A maker that logs each start and settles when the test says so.
function held() {
  const started: string[] = [];
  const settles = new Map<string, { resolve(v: string): void; reject(e: unknown): void }>();
  const make = (key: string) => () => {
    started.push(key);
    return new Promise<string>((resolve, reject) => settles.set(key, { resolve, reject }));
  };
  const turn = () => new Promise((r) => setTimeout(r, 0));
  return { started, make, turn, settle: (key: string) => settles.get(key)! };
}

describe("the request queue", () => {
  it("makes one request at a time, in the order asked, one per key", async () => {
    const t = held();
    const queue = createRequestQueue<string>("thing");
    const a = queue.ask("a", t.make("a"));
    const b = queue.ask("b", t.make("b"));
    const again = queue.ask("a", t.make("a twice"));
    await t.turn();
    expect(t.started).toEqual(["a"]);
    t.settle("a").resolve("A");
    await t.turn();
    expect(t.started).toEqual(["a", "b"]);
    t.settle("b").resolve("B");
    expect(await Promise.all([a, again, b])).toEqual(["A", "A", "B"]);
    expect(await queue.ask("a", t.make("a later"))).toBe("A");
    expect(t.started).toEqual(["a", "b"]);
  });

  it("forgets a failed request, so that the next ask makes it anew, and goes on with the others", async () => {
    const t = held();
    const queue = createRequestQueue<string>("thing");
    const failed = queue.ask("a", t.make("a"));
    const next = queue.ask("b", t.make("b"));
    await t.turn();
    t.settle("a").reject(new Error("worker gone"));
    await expect(failed).rejects.toThrow("worker gone");
    await t.turn();
    t.settle("b").resolve("B");
    await next;
    const retried = queue.ask("a", t.make("a again"));
    await t.turn();
    t.settle("a again").resolve("A");
    expect(await retried).toBe("A");
    expect(t.started).toEqual(["a", "b", "a again"]);
  });

  it("names the answer in a skipped request's AbortError, and takes an answer made elsewhere only for a key not asked for", async () => {
    const t = held();
    const queue = createRequestQueue<string>("copy");
    const gone = new AbortController();
    const first = queue.ask("a", t.make("a"));
    const skipped = queue.ask("b", t.make("b"), gone.signal);
    gone.abort();
    queue.put("a", "elsewhere");
    queue.put("c", "C");
    await t.turn();
    t.settle("a").resolve("A");
    expect(await first).toBe("A");
    await expect(skipped).rejects.toMatchObject({ name: "AbortError", message: "no view wants this copy any more" });
    expect(await queue.ask("c", t.make("c"))).toBe("C");
    expect(t.started).toEqual(["a"]);
  });
});
