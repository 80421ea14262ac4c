// How large a thumbnail's small copy is: the longest side of the largest thumbnail the grid draws,
// in the window's own pixels. A copy is then sharp at the window's pixel ratio and decodes to no
// more pixels than that screen shows: at one pixel a point a quarter of a copy made for two.
import { useSyncExternalStore } from "react";

// In CSS pixels. The grid's thumbnail box in a window of three or more columns (cells of 150 to
// some 205 pixels wide) is at most some 190 × 250 at 8.5 × 11 in, and 190 × 300 at 5 × 8 only in
// the widest cells: 256 covers the one and nearly all of the other, as the 512-pixel copies made
// for two pixels a point did before.
const largestThumbnail = 256;

// A screen of fewer pixels than points (a page zoomed out) still gets a copy of one pixel a point.
export function copyLongestAt(pixelRatio: number): number {
  return Math.ceil(largestThumbnail * Math.max(1, pixelRatio));
}

// A resolution query matches only the ratio it was made for: after each change it is made anew
// for the new one. Some engines tell a new ratio only with the resize that comes with it.
function followPixelRatio(changed: () => void): () => void {
  let query = matchMedia(`(resolution: ${devicePixelRatio}dppx)`);
  const moved = () => {
    query.removeEventListener("change", moved);
    query = matchMedia(`(resolution: ${devicePixelRatio}dppx)`);
    query.addEventListener("change", moved);
    changed();
  };
  query.addEventListener("change", moved);
  addEventListener("resize", changed);
  return () => {
    query.removeEventListener("change", moved);
    removeEventListener("resize", changed);
  };
}

// The copy size at the window's pixel ratio, drawn again when the window moves to a screen of
// another ratio.
export function useCopyLongest(): number {
  return useSyncExternalStore(followPixelRatio, () => copyLongestAt(devicePixelRatio));
}
