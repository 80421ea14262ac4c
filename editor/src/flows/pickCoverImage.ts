// Choosing the front or back cover image. It reports nothing, neither success nor failure, and
// applies its image to the Book current when the import ends, so edits made meanwhile survive.
import { type Dialogs, type EditorSetters, type FilterLists, type Importer } from "./collaborators";

export interface PickCoverDeps {
  dialogs: Pick<Dialogs, "openDialog">;
  assets: Importer;
  filters: Pick<FilterLists, "imageFileFilters">;
  editor: Pick<EditorSetters, "updateCover">;
}

export async function pickCoverImage({ dialogs, assets, filters, editor }: PickCoverDeps, side: "front" | "back") {
  try {
    const path = await dialogs.openDialog({ multiple: false, filters: filters.imageFileFilters });
    if (typeof path !== "string") return;
    const image = await assets.importImage(path);
    editor.updateCover(side === "front" ? { front: image, frontPath: path } : { back: image, backPath: path });
  } catch {
    // the cover stays as it was
  }
}
