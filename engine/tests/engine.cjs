// Loads the node build of the engine once per test file.
const path = require("node:path");

let engine;
module.exports = async function loadEngine() {
  if (!engine) engine = await require(path.join(__dirname, "../../build/engine/node.cjs"))();
  return engine;
};
