// Checked by tsc with the page (make test's TypeScript step), never run: calls to a worker compile
// only with a function name, arguments and an answer that the tables in types.ts hold. Each line
// after a @ts-expect-error mark must fail to compile; tsc reports a mark whose line compiles.
import type { Book, ImageAsset, WorkerCalls } from "./types";

export async function callsTheTablesRefuse(worker: WorkerCalls, asset: ImageAsset, book: Book) {
  const bytes: Uint8Array = await worker.call("assetBytes", [asset.id]);
  // @ts-expect-error a misspelt function name
  await worker.call("assetByte", [asset.id]);
  // @ts-expect-error a name the main-thread engine has, but no worker table
  await worker.call("printPageCount", [book]);
  // @ts-expect-error an argument of the wrong type
  await worker.call("displayCopy", [bytes, "512"]);
  // @ts-expect-error an argument missing
  await worker.call("importImageBytes", ["/art/1.png"]);
  // @ts-expect-error the answer taken for what it is not
  const taken: ImageAsset = await worker.call("assetBytes", [asset.id]);
  return taken;
}
