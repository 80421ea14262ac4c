// Which rows of the page grid are in the document: those near the screen and the ones kept beside them.
import { describe, expect, it } from "vitest";
import { gridMetrics, rowSpans } from "./gridWindow";

describe("the rows of the grid in the document", () => {
  it.each([
    ["the rows near the screen alone", { first: 10, last: 20 }, [], 100, [[10, 20]]],
    ["cut to the rows there are", { first: 95, last: 120 }, [], 100, [[95, 99]]],
    ["a short grid", { first: 0, last: 15 }, [], 3, [[0, 2]]],
    ["a focused row far above, with its neighbours", { first: 50, last: 60 }, [3], 100, [[2, 4], [50, 60]]],
    ["a focused first row", { first: 50, last: 60 }, [0], 100, [[0, 1], [50, 60]]],
    ["a kept row next to them joins them", { first: 50, last: 60 }, [62], 100, [[50, 63]]],
    ["a kept row among them", { first: 50, last: 60 }, [55], 100, [[50, 60]]],
    ["focus and drag in two places", { first: 50, last: 60 }, [90, 3], 100, [[2, 4], [50, 60], [89, 91]]],
    ["a kept row past the end after a removal", { first: 0, last: 5 }, [40], 6, [[0, 5]]],
  ] as const)("%s", (_, window, kept, rows, expected) => {
    expect(rowSpans(window, kept, rows).map((s) => [s.first, s.last])).toEqual(expected);
  });
});

describe("the rows of a long grid", () => {
  // The heights one cell was laid out with at the top and at the bottom of a grid of 200,000 pages.
  it("are as tall wherever their cells are, in whole pixels", () => {
    const [top, bottom] = [226.703125, 226.75].map((height) => gridMetrics(4, height, 14));
    expect(top).toEqual(bottom);
    expect(top).toEqual({ columns: 4, rowHeight: 228, gap: 14, pitch: 242 });
  });
});
