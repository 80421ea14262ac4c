// Pages for the benchmarks, made on the spot.
const { makePng } = require("../../tests/png.cjs");

// Grey-green noise: weighs about what a scanned colouring page weighs as a JPEG.
function noisyPng(w, h, amplitude) {
  let s = 7;
  return makePng(w, h, (x) => {
    s = (s * 1103515245 + 12345) & 0x7fffffff;
    const n = (s >> 16) % amplitude;
    return [120 + n + (x >> 6), 130 + n, 110 + n, 255];
  });
}

// Copies of one JPEG told apart by a comment segment after the start-of-image marker.
function variant(jpeg, i) {
  const note = Buffer.from(`page ${i}`, "latin1");
  const out = new Uint8Array(jpeg.length + 4 + note.length);
  out.set([0xff, 0xd8, 0xff, 0xfe, 0, note.length + 2]);
  out.set(note, 6);
  out.set(jpeg.subarray(2), 6 + note.length);
  return out;
}

module.exports = { noisyPng, variant };
