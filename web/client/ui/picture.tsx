import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { LONG_PRESS_MS, type Point } from "../input/gestures";
import { takePointerInput } from "../input/surface";
import type { Drawing } from "../model/drawing";
import type { Screen } from "../model/screen";
import { hasWebRtc } from "../protocol/peer";
import { Spinner } from "./controls";
import { InkLayer } from "./drawing";
import { useResize, useValue } from "./hooks";

const NO_WEBRTC = (
  <>
    <strong>This browser can't show the picture</strong>
    It has no WebRTC. Open this page in Safari, Chrome or Firefox to see the screen. Terminals work here as they are.
  </>
);

/** A pointer drawn to the picture's scale would be a speck on a phone. */
const SMALLEST_POINTER_SCALE = 0.7;

/** Video and sound get an element each: in one, the picture would be held back to match the sound. */
export function usePlayer<T extends HTMLMediaElement>(track: MediaStreamTrack | undefined) {
  const element = useRef<T>(null);
  useEffect(() => {
    element.current!.srcObject = track ? new MediaStream([track]) : null;
  }, [track]);
  return element;
}

/** The viewed source, as large as fits, with the host's pointer on it. It takes pens, fingers and mice. */
export function Picture({ screen, drawing }: { screen: Screen; drawing: Drawing }) {
  const { video, viewed, sources } = useValue(screen.state);
  const controlling = useValue(screen.input).status === "allowed" && !screen.viewOnly;
  const source = sources?.find(({ id }) => id === viewed);
  const stage = useRef<HTMLDivElement>(null);
  const picture = useRef<HTMLDivElement>(null);
  const player = usePlayer<HTMLVideoElement>(video);
  const [room, setRoom] = useState({ width: 0, height: 0 });
  const [aspect, setAspect] = useState<number>();
  const [held, setHeld] = useState<Point>();

  useResize(stage, setRoom);
  useLayoutEffect(() => takePointerInput(picture.current!, (message) => screen.sendInput(message), setHeld), []);

  const measure = () => {
    const { videoWidth, videoHeight } = player.current!;
    if (videoHeight === 0) return;
    setAspect(videoWidth / videoHeight);
    screen.markPlaying();
  };
  const width = aspect ? Math.min(room.width, room.height * aspect) : 0;
  const height = aspect ? width / aspect : 0;
  // The host gives only a window's size; for a display, the video's is the nearest.
  const sourceWidth = source?.contentWidth ?? player.current?.videoWidth;
  // Over a display, the host's pointer follows a mouse and stands in for it.
  const cursor = controlling && source?.kind === "display" ? "none" : "default";

  return (
    <div class="stage" ref={stage}>
      <div class="picture" ref={picture} style={{ width: `${width}px`, height: `${height}px`, cursor }}>
        <video ref={player} autoplay muted playsInline disablePictureInPicture onResize={measure} onPlaying={measure} />
        <InkLayer drawing={drawing} source={source} />
        <Pointer screen={screen} width={width} height={height} zoom={sourceWidth ? width / sourceWidth : 1} />
      </div>
      {!aspect && (hasWebRtc() ? <Spinner /> : <p class="empty">{NO_WEBRTC}</p>)}
      {held && <HoldRing key={`${held.x},${held.y}`} at={held} />}
    </div>
  );
}

function Pointer({ screen, width, height, zoom }: { screen: Screen; width: number; height: number; zoom: number }) {
  const pointer = useValue(screen.pointer);
  if (!pointer || width === 0) return null;
  const { at, image, scale } = pointer;
  const place = `translate(${at[0] * width}px, ${at[1] * height}px)`;
  if (!image) return <span class="host-pointer dot" style={{ transform: place }} />;
  const transform = `${place} translate(${-100 * image.hotspot[0]}%, ${-100 * image.hotspot[1]}%)`;
  const imageWidth = image.size_pt[0] * scale * Math.max(zoom, SMALLEST_POINTER_SCALE);
  return <img class="host-pointer" src={image.png} alt="" style={{ width: `${imageWidth}px`, transform }} />;
}

/**
 * Shows that a finger is held, as a ring that fills in the time of a long press, and then says that lifting it will be
 * a right click. A quick tap ends before the ring is seen.
 */
function HoldRing({ at }: { at: Point }) {
  return (
    <div class="hold" style={{ left: `${at.x}px`, top: `${at.y}px`, "--long-press": `${LONG_PRESS_MS}ms` }}>
      <svg viewBox="0 0 80 80" aria-hidden="true">
        <circle class="hold-track" cx="40" cy="40" r="34" />
        <circle class="hold-fill" cx="40" cy="40" r="34" pathLength={1} />
      </svg>
      <span class="hold-label">Right click</span>
    </div>
  );
}
