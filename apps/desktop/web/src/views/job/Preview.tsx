// The pages of the shown revision, each a box that asks the preview scheme
// for its image only when it is near the view, those on screen first,
// keeping its old image until the new one has decoded.

import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { platformName } from "../../lib/bridge";
import { translate } from "../../lib/i18n";
import { isStale as isStaleOf } from "../../stores/job/state";
import { useJobState, useZoom } from "../../stores/job/store";
import type { Zoom } from "../../stores/job/state";
import { SegmentedChoice } from "../../ui/controls";
import { Spinner } from "../../ui/Spinner";
import {
  currentPage,
  lagsBehind,
  layoutPages,
  pageIndicatorMs,
  pagesOnScreen,
  previewBase,
  previewUrl,
  previewWidthFor,
  scaledScroll,
  visiblePages,
  zoomScale,
  type PageBox,
  type Viewport,
} from "./geometry";
import { firstPageSettled } from "./firstPage";
import { setPreviewViewport } from "./previewViewport";

const kNoPages: never[] = [];

export function Preview() {
  const job = useJobState((state) => state.job!.job);
  const doc = useJobState((state) => state.job!.doc);
  const shown = useJobState((state) => state.shown);
  const zoom = useJobState((state) => state.zoom);
  const stale = useJobState(isStaleOf);
  const spinner = useJobState((state) => state.spinner);
  const setZoom = useZoom();

  const scroller = useRef<HTMLDivElement>(null);
  const [viewport, setViewport] = useState<Viewport>({ width: 0, height: 0 });
  const [scroll, setScroll] = useState(0);
  const [indicator, setIndicator] = useState(false);
  const [firstSettled, setFirstSettled] = useState(false);
  // Per page, the address whose load last ended (decoded or failed).
  const [settledSources, setSettledSources] = useState<ReadonlyMap<number, string>>(() => new Map());
  // Per page, the document and revision of the image it shows.
  const [shownImages, setShownImages] = useState<ReadonlyMap<number, string>>(() => new Map());
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useLayoutEffect(() => {
    const element = scroller.current;
    if (element === null) return;
    const measure = () => {
      const next = { width: element.clientWidth, height: element.clientHeight };
      setViewport((old) => (old.width === next.width && old.height === next.height ? old : next));
      setPreviewViewport(next);
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  useEffect(
    () => () => {
      if (hideTimer.current !== null) clearTimeout(hideTimer.current);
    },
    [],
  );

  const pages = shown?.pages ?? kNoPages;
  const rev = shown?.rev ?? 0;
  const scale = zoomScale(zoom, pages, viewport);
  const layout = useMemo(() => layoutPages(pages, scale, viewport.width), [pages, scale, viewport.width]);

  // Keep the reader at the same place in proportion when the pages' total height changes.
  const lastTotal = useRef(layout.totalHeight);
  useLayoutEffect(() => {
    const old = lastTotal.current;
    lastTotal.current = layout.totalHeight;
    const element = scroller.current;
    if (old === layout.totalHeight || element === null) return;
    const next = scaledScroll(element.scrollTop, old, layout.totalHeight);
    element.scrollTop = next;
    setScroll(element.scrollTop);
  }, [layout.totalHeight]);

  const onScroll = () => {
    const element = scroller.current;
    if (element === null) return;
    setScroll(element.scrollTop);
    setIndicator(true);
    if (hideTimer.current !== null) clearTimeout(hideTimer.current);
    hideTimer.current = setTimeout(() => setIndicator(false), pageIndicatorMs);
  };

  const range = visiblePages(layout.boxes, scroll, viewport.height);
  const showing = `${doc}/${rev}`;
  const dimmed = stale || lagsBehind(layout.boxes, scroll, viewport.height, showing, shownImages);
  const onShown = useMemo(
    () => (index: number, image: string) =>
      setShownImages((old) => (old.get(index) === image ? old : new Map(old).set(index, image))),
    [],
  );
  const onSettled = useMemo(
    () => (index: number, src: string) => {
      if (index === 0) {
        setFirstSettled(true);
        firstPageSettled();
      }
      setSettledSources((old) => (old.get(index) === src ? old : new Map(old).set(index, src)));
    },
    [],
  );
  const base = useMemo(() => previewBase(platformName()), []);
  const ratio = typeof window === "undefined" ? 1 : window.devicePixelRatio;
  const sourceFor = (index: number, box: PageBox): string | null => {
    if (viewport.width <= 0 || range === null || index < range[0] || index > range[1]) return null;
    if (index !== 0 && !firstSettled && range[0] === 0) return null;
    return previewUrl(base, job, doc, rev, index, previewWidthFor(box.width, ratio));
  };
  // The pages on screen are painted first; those near them wait, showing
  // what they showed, until every page on screen has its image of now.
  const onScreen = pagesOnScreen(layout.boxes, scroll, viewport.height);
  const isOnScreen = (index: number) => onScreen !== null && index >= onScreen[0] && index <= onScreen[1];
  let onScreenSettled = true;
  if (onScreen !== null) {
    for (let index = onScreen[0]; index <= onScreen[1] && onScreenSettled; index++) {
      const wanted = sourceFor(index, layout.boxes[index]);
      onScreenSettled = wanted === null || settledSources.get(index) === wanted;
    }
  }

  const zoomOptions: { value: Zoom; label: string }[] = [
    { value: "fit-width", label: translate("preview.zoom_fit_width") },
    { value: "fit-page", label: translate("preview.zoom_fit_page") },
    { value: "actual", label: translate("preview.zoom_actual") },
  ];

  return (
    <div className="preview">
      <div ref={scroller} className="preview-scroller" tabIndex={0} onScroll={onScroll} data-testid="preview-scroller">
        <div
          className="preview-pages"
          aria-busy={dimmed}
          data-dimmed={dimmed}
          style={{ height: layout.totalHeight, width: layout.contentWidth }}
        >
          {layout.boxes.map((box, index) => (
            <PageImage
              key={index}
              index={index}
              box={box}
              src={sourceFor(index, box)}
              waits={!onScreenSettled && !isOnScreen(index)}
              imageOf={showing}
              onShown={onShown}
              onSettled={onSettled}
            />
          ))}
        </div>
      </div>
      <div className="preview-zoom">
        <SegmentedChoice label={translate("preview.zoom")} value={zoom} options={zoomOptions} onChange={setZoom} />
      </div>
      {spinner && (
        <div className="preview-spinner">
          <Spinner label={translate("preview.updating")} size={32} />
        </div>
      )}
      {indicator && pages.length > 1 && (
        <div className="preview-indicator tabular" aria-hidden="true">
          {translate("preview.page_of", {
            page: currentPage(layout.boxes, scroll, viewport.height) + 1,
            count: pages.length,
          })}
        </div>
      )}
    </div>
  );
}

const hasMarks = typeof performance !== "undefined" && typeof performance.mark === "function";

/**
 * A page's image asked for or shown, as a mark on the page's performance
 * timeline ("preview-asked <address>", "preview-shown <address>"), where the
 * start-up benchmark reads when page 1 appeared. A page box keeps the marks
 * of its newest address only.
 */
function markPreview(what: "asked" | "shown", src: string): void {
  if (hasMarks) performance.mark(`preview-${what} ${src}`);
}

function clearPreviewMarks(src: string): void {
  if (!hasMarks) return;
  performance.clearMarks(`preview-asked ${src}`);
  performance.clearMarks(`preview-shown ${src}`);
}

type PageImageProps = {
  index: number;
  box: PageBox;
  src: string | null;
  // Whether `src` is asked for only later, the last image staying meanwhile.
  waits: boolean;
  // The document and revision `src` is of, told back once it shows.
  imageOf: string;
  onShown: (index: number, image: string) => void;
  // Told each address whose load ended, and the one already shown.
  onSettled: (index: number, src: string) => void;
};

/** One page's box: the last decoded image while a newer one loads, white before the first. */
const PageImage = memo(function PageImage({ index, box, src, waits, imageOf, onShown, onSettled }: PageImageProps) {
  const [decoded, setDecoded] = useState<string | null>(null);
  const [decodedImage, setDecodedImage] = useState<string | null>(null);
  const wanted = useRef(src);
  wanted.current = src;
  const settled = useRef(onSettled);
  settled.current = onSettled;
  const marked = useRef<string | null>(null);

  useEffect(
    () => () => {
      if (marked.current !== null) clearPreviewMarks(marked.current);
    },
    [],
  );

  useEffect(() => {
    if (src === null || waits) return;
    if (src === decoded) {
      settled.current(index, src);
      return;
    }
    let live = true;
    const image = new Image();
    if (marked.current !== null && marked.current !== src) clearPreviewMarks(marked.current);
    marked.current = src;
    markPreview("asked", src);
    image.src = src;
    image
      .decode()
      .then(
        () => {
          if (!live || wanted.current !== src) return;
          markPreview("shown", src);
          setDecoded(src);
          setDecodedImage(imageOf);
        },
        () => undefined,
      )
      .finally(() => {
        if (live) settled.current(index, src);
      });
    return () => {
      live = false;
    };
    // `decoded` changes only as a result of this effect; a new source, or
    // one no longer waiting, starts it again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [src, waits]);

  useEffect(() => {
    if (decodedImage !== null) onShown(index, decodedImage);
  }, [decodedImage, index, onShown]);

  return (
    <div
      className="page-box"
      data-page={index}
      style={{ top: box.top, left: box.left, width: box.width, height: box.height }}
    >
      {src !== null && decoded !== null && (
        <img
          src={decoded}
          alt={translate("preview.page_label", { page: index + 1 })}
          draggable={false}
          className="page-image"
        />
      )}
    </div>
  );
});
