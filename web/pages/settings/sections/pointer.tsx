import { Navigation } from "lucide-preact";
import {
  cursorCapture,
  cursorTextures,
  POINTER_OPACITY,
  POINTER_SIZE,
  setCursorCapture,
  type CursorStyle,
  type TextureInfo,
} from "../../host/api/pointer";
import { useQuery, useSetting } from "../../host/hooks";
import { Slider, Switch } from "../../ui/controls";
import { useAttempt } from "../../ui/attempt";
import { Card, Page, Row } from "../../ui/layout";

/** CSS pixels for one nominal pointer height at size 1, as the system draws it. */
const NOMINAL_PX = 20;

interface TileProps {
  texture: TextureInfo;
  chosen: boolean;
  onChoose: () => unknown;
}

/** One texture as it looks, on a backdrop half light and half dark so that every colour stands out. */
function Tile({ texture, chosen, onChoose }: TileProps) {
  const attempt = useAttempt();
  const { sprite } = texture;
  return (
    <button
      type="button"
      role="radio"
      aria-checked={chosen}
      class={chosen ? "texture chosen" : "texture"}
      onClick={() => void attempt(onChoose)}
    >
      <span class="texture-backdrop">
        {sprite ? (
          <img
            src={sprite.png}
            alt=""
            style={{ height: `${sprite.box[1] * NOMINAL_PX * 1.6}px`, width: `${sprite.box[0] * NOMINAL_PX * 1.6}px` }}
          />
        ) : (
          <Navigation size={26} aria-hidden class="live-pointer" />
        )}
      </span>
      <span class="texture-label">{texture.label}</span>
    </button>
  );
}

function Preview({ texture, style }: { texture: TextureInfo | undefined; style: CursorStyle }) {
  const sprite = texture?.sprite;
  return (
    <div class="pointer-preview" aria-label="Preview">
      {style.off ? (
        <span class="preview-note">No pointer is drawn</span>
      ) : sprite ? (
        <img
          src={sprite.png}
          alt={`${texture.label} pointer`}
          style={{
            width: `${sprite.box[0] * NOMINAL_PX * style.size}px`,
            height: `${sprite.box[1] * NOMINAL_PX * style.size}px`,
            opacity: style.opacity,
          }}
        />
      ) : (
        <span class="preview-note">Captures leave the live arrowhead out</span>
      )}
    </div>
  );
}

function InCaptures() {
  const {
    answer: styleAnswer,
    value: style,
    change,
  } = useSetting(cursorCapture, (cursor) => setCursorCapture({ cursor }));
  const catalog = useQuery(cursorTextures, {});
  const textures = catalog.data?.textures ?? [];
  return (
    <Card title="In captures and recordings" error={styleAnswer.error ?? catalog.error}>
      <Row title="Draw the pointer" detail="Screenshots and recordings show it where it was.">
        <Switch label="Draw the pointer" on={style && !style.off} onChange={(on) => change({ off: !on })} />
      </Row>
      <div class="row textures-row">
        <div class="row-text">
          <div class="row-title">Texture</div>
          <div class="row-detail">
            As captured keeps the system's own picture; a colour redraws the standard shapes in it.
          </div>
        </div>
        <div class="textures" role="radiogroup" aria-label="Texture">
          {textures.map((texture) => (
            <Tile
              key={texture.id}
              texture={texture}
              chosen={texture.id === style?.texture}
              onChoose={() => change({ texture: texture.id })}
            />
          ))}
        </div>
      </div>
      {style && (
        <>
          <Row title="Size" detail="Times the size that the system draws it.">
            <Slider label="Size" {...POINTER_SIZE} value={style.size} onCommit={(size) => change({ size })} />
          </Row>
          <Row title="Opacity">
            <Slider
              label="Opacity"
              {...POINTER_OPACITY}
              value={style.opacity}
              onCommit={(opacity) => change({ opacity })}
            />
          </Row>
          <Row title="Preview" detail="At the size it has in a capture at one pixel a point.">
            <Preview texture={textures.find(({ id }) => id === style.texture)} style={style} />
          </Row>
        </>
      )}
    </Card>
  );
}

export function PointerSection() {
  return (
    <Page title="Pointer" lead="How the pointer appears in what Velnor captures.">
      <InCaptures />
    </Page>
  );
}
