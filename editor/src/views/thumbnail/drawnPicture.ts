// The display handle once its picture has been decoded, so that a view shows its loading bar (or
// the picture it showed before) until the new one can be drawn at once: a picture element whose
// picture is still being fetched and decoded would show neither for a second or two.
import { useEffect, useState } from "react";

export function useDecodedPicture(url: string | undefined): string | undefined {
  const [decoded, setDecoded] = useState<string | undefined>(undefined);
  useEffect(() => {
    if (!url || url === decoded) return;
    let live = true;
    const picture = new Image();
    picture.src = url;
    picture.decode().then(
      () => live && setDecoded(url),
      () => {}, // a picture that does not decode leaves what was on show
    );
    return () => {
      live = false;
      // The view's own element holds the picture from here on; this one would until collected.
      picture.removeAttribute("src");
    };
  }, [url]);
  return decoded;
}
