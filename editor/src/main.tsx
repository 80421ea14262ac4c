// The page's entry: loads the engine, then draws the editor into #root.
import { createRoot } from "react-dom/client";
import { engineWorker, extraEngineWorker, loadEngine } from "../../engine/client";
import { createAssets } from "./assets/assets";
import { createExporter } from "./assets/exporter";
import { createPrecedence } from "./assets/precedence";
import { EditorWindow } from "./EditorWindow";
import * as native from "./native/files";
import { copyLongestAt } from "./views/thumbnail/copySize";
import type { EditorServices } from "./services";
import "./styles/editor.css";

const engine = await loadEngine();
const worker = engineWorker();
// Checkers for an import of several files: one core stays the window's and one the engine
// worker's; more than four gain little, since the reads then take longer than the checks.
const checkerCount = Math.max(1, Math.min(4, (navigator.hardwareConcurrency || 2) - 2));
const checkers = () => Array.from({ length: checkerCount }, extraEngineWorker);
// An export builds on a worker of its own, with resamplers beside it on every core but the
// window's: a resampling is all computing, and the builder and the engine worker wait most of the
// time meanwhile.
const resamplerCount = Math.max(1, (navigator.hardwareConcurrency || 2) - 1);
const resamplers = (wanted: number) => Array.from({ length: Math.min(wanted, resamplerCount) }, extraEngineWorker);
// Template renderings and imports go before the exports' resampling.
const precedence = createPrecedence();
const services: EditorServices = {
  engine,
  worker,
  exporter: createExporter({ worker, builder: extraEngineWorker, resamplers, precedence }),
  assets: createAssets({
    worker,
    checkers,
    copier: extraEngineWorker,
    engine,
    readFileBytes: native.readFileBytes,
    copyLongest: () => copyLongestAt(devicePixelRatio),
    precedence,
  }),
  dialogs: { openDialog: native.openDialog, saveDialog: native.saveDialog },
  files: { readFileTextBytes: native.readFileTextBytes, writeFileBytes: native.writeFileBytes },
};
createRoot(document.getElementById("root")!).render(<EditorWindow services={services} />);
