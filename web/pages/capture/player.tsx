import { useEffect, useRef, useState } from "preact/hooks";
import { clock } from "../ui/text";
import { loadMedia } from "./item";
import { lapseAt, marksOf, openPlayback, type Playback } from "./playback";

const SPEEDS = [0.5, 1, 1.5, 2];

/** What the host knows of the recording beyond its video; null until it answers, and for a file of no recording. */
function usePlayback(captureId: string): Playback | null {
  const [playback, setPlayback] = useState<Playback | null>(null);
  useEffect(() => {
    let live = true;
    if (captureId)
      openPlayback({ captureId }).then(
        (answer) => live && setPlayback(answer),
        () => undefined,
      );
    return () => {
      live = false;
    };
  }, [captureId]);
  return playback;
}

/**
 * A video capture: it plays, seeks and steps, by mouse or by keys. Its bar shows where the recording paused and where
 * it ran as a time-lapse, and how fast that plays, as the recording's own files tell.
 */
export function Player({ src, captureId }: { src: string; captureId: string }) {
  const video = useRef<HTMLVideoElement>(null);
  const [playing, setPlaying] = useState(false);
  const [time, setTime] = useState(0);
  const [duration, setDuration] = useState(0);
  const [buffered, setBuffered] = useState(0);
  const [muted, setMuted] = useState(false);
  const [speed, setSpeed] = useState(1);
  const [failed, setFailed] = useState(false);
  const [url, setUrl] = useState<string | null>(null);
  const [loading, setLoading] = useState(0);
  const playback = usePlayback(captureId);

  useEffect(() => {
    const abort = new AbortController();
    let made: string | null = null;
    loadMedia(src, setLoading, abort.signal).then(
      (address) => {
        made = address;
        setUrl(address);
      },
      () => !abort.signal.aborted && setFailed(true),
    );
    return () => {
      abort.abort();
      if (made) URL.revokeObjectURL(made);
    };
  }, [src]);

  const element = () => video.current!;
  const toggle = () =>
    element().paused
      ? void element()
          .play()
          .catch(() => undefined)
      : element().pause();
  const seek = (to: number) => {
    const clip = element();
    clip.currentTime = Math.min(Math.max(to, 0), Number.isFinite(clip.duration) ? clip.duration : to);
    setTime(clip.currentTime);
  };

  useEffect(() => {
    const keys = (event: KeyboardEvent) => {
      if (event.target instanceof HTMLInputElement && event.target.type === "text") return;
      const clip = video.current;
      if (!clip) return;
      const step = event.shiftKey ? 1 : 5;
      const actions: Record<string, () => void> = {
        " ": toggle,
        k: toggle,
        ArrowLeft: () => seek(clip.currentTime - step),
        ArrowRight: () => seek(clip.currentTime + step),
        Home: () => seek(0),
        End: () => seek(clip.duration),
        m: () => (clip.muted = !clip.muted),
        ",": () => (clip.pause(), seek(clip.currentTime - 1 / 30)),
        ".": () => (clip.pause(), seek(clip.currentTime + 1 / 30)),
      };
      const action = actions[event.key];
      if (!action) return;
      event.preventDefault();
      action();
    };
    window.addEventListener("keydown", keys);
    return () => window.removeEventListener("keydown", keys);
  }, []);

  // A recording still being written reads as endless until its end is there; its files know how long it is.
  const length = duration || playback?.durationSecs || 0;
  const marks = playback ? marksOf(playback.timeMap.segments, length) : [];
  const lapse = lapseAt(marks, time);
  const at = (secs: number) => `${length > 0 ? Math.min(100, (secs / length) * 100) : 0}%`;
  const progress = length > 0 ? (time / length) * 100 : 0;
  return (
    <section class="player-stage">
      <div class="player-frame" onClick={toggle}>
        <video
          ref={video}
          src={url ?? undefined}
          preload="auto"
          playsInline
          onPlay={() => setPlaying(true)}
          onPause={() => setPlaying(false)}
          onTimeUpdate={() => setTime(element().currentTime)}
          onSeeked={() => setTime(element().currentTime)}
          onDurationChange={() => setDuration(Number.isFinite(element().duration) ? element().duration : 0)}
          onLoadedMetadata={() => setDuration(Number.isFinite(element().duration) ? element().duration : 0)}
          onProgress={() => {
            const ranges = element().buffered;
            setBuffered(ranges.length > 0 ? ranges.end(ranges.length - 1) : 0);
          }}
          onVolumeChange={() => setMuted(element().muted)}
          onRateChange={() => setSpeed(element().playbackRate)}
          onError={() => setFailed(true)}
          onEnded={() => setPlaying(false)}
        />
        {failed && <p class="player-failed">This recording can't be played.</p>}
        {!url && !failed && (
          <span class="player-loading" role="progressbar" aria-valuenow={Math.round(loading * 100)}>
            <span style={{ width: `${loading * 100}%` }} />
          </span>
        )}
        {url && !playing && !failed && (
          <span class="player-big-play" aria-hidden="true">
            ▶
          </span>
        )}
      </div>
      <footer class="player-controls">
        <button class="capture-icon" aria-label={playing ? "Pause" : "Play"} onClick={toggle}>
          {playing ? (
            <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
              <rect x="3.5" y="2.5" width="3" height="11" rx="1" fill="currentColor" />
              <rect x="9.5" y="2.5" width="3" height="11" rx="1" fill="currentColor" />
            </svg>
          ) : (
            <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
              <path
                d="M4 2.6v10.8a.6.6 0 0 0 .9.5l8.6-5.4a.6.6 0 0 0 0-1L4.9 2.1a.6.6 0 0 0-.9.5z"
                fill="currentColor"
              />
            </svg>
          )}
        </button>
        <span class="player-time" aria-label="Position">
          {clock(time)}
        </span>
        <div
          class="player-track"
          style={{ "--played": `${progress}%`, "--loaded": `${length ? (buffered / length) * 100 : 0}%` }}
        >
          {marks.map((mark) => (
            <span
              key={`${mark.kind}-${mark.from}`}
              class={`player-mark ${mark.kind}`}
              style={{ left: at(mark.from), width: mark.kind === "pause" ? undefined : at(mark.to - mark.from) }}
            />
          ))}
          <input
            type="range"
            aria-label="Seek"
            min={0}
            max={length}
            step="any"
            value={time}
            onInput={(event) => seek(Number(event.currentTarget.value))}
          />
        </div>
        <span class="player-time muted" aria-label="Duration">
          {clock(length)}
        </span>
        {lapse && (
          <span class="player-note" title="This part was recorded as a time-lapse">
            {lapse.speed}× time-lapse
          </span>
        )}
        {playback?.crop && (
          <span class="player-note" title="An area of the screen was recorded, not all of it">
            Area
          </span>
        )}
        <button
          class="capture-icon"
          aria-label={muted ? "Unmute" : "Mute"}
          onClick={() => (element().muted = !element().muted)}
        >
          <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
            <path d="M2.5 6h2.2L8 3.2v9.6L4.7 10H2.5z" fill="currentColor" />
            {muted ? (
              <path d="M10.5 5.5l4 5m0-5l-4 5" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" />
            ) : (
              <path
                d="M10.4 5.4a3.6 3.6 0 0 1 0 5.2M12.3 3.6a6.2 6.2 0 0 1 0 8.8"
                fill="none"
                stroke="currentColor"
                stroke-width="1.5"
                stroke-linecap="round"
              />
            )}
          </svg>
        </button>
        <button
          class="capture-chip"
          aria-label="Speed"
          onClick={() => (element().playbackRate = SPEEDS[(SPEEDS.indexOf(speed) + 1) % SPEEDS.length]!)}
        >
          {speed}×
        </button>
      </footer>
    </section>
  );
}
