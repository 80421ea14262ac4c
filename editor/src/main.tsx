// The page's entry: loads the engine, then draws the editor into #root.
import { createRoot } from "react-dom/client";
import { engineWorker, loadEngine } from "../../engine/client";
import { createArtwork } from "./artwork/artwork";
import { EditorWindow } from "./EditorWindow";
import * as native from "./native/files";
import type { EditorServices } from "./services";
import "./styles/editor.css";

const engine = await loadEngine();
const worker = engineWorker();
const services: EditorServices = {
  engine,
  worker,
  artwork: createArtwork({ worker, engine, readFileBytes: native.readFileBytes }),
  dialogs: { openDialog: native.openDialog, saveDialog: native.saveDialog },
  files: { readFileText: native.readFileText, writeFileBytes: native.writeFileBytes, writeFileText: native.writeFileText },
};
createRoot(document.getElementById("root")!).render(<EditorWindow services={services} />);
