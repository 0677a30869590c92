import {
  attachAuto,
  cursorGrid,
  drawingState,
  setAttachAuto,
  setCursorGrid,
  setDrawingEnabled,
} from "../../host/api/drawing";
import { keymap } from "../../host/api/general";
import { useQuery } from "../../host/hooks";
import { Switch } from "../../ui/controls";
import { Badge, Card, Page, Row } from "../../ui/layout";
import { ShortcutRow } from "./shortcuts";

export function DrawingSection() {
  const state = useQuery(drawingState);
  const shortcuts = useQuery(keymap);
  const grid = useQuery(cursorGrid);
  const attach = useQuery(attachAuto);
  return (
    <Page title="Drawing" lead="Draw over everything on this screen from the tray or with a shortcut.">
      <Card error={state.error}>
        <Row
          title="Drawing from devices"
          detail="Paired devices that may draw can mark up what they see. Your own drawing here is always allowed."
        >
          <Switch
            label="Drawing from devices"
            on={state.data?.enabled}
            onChange={(enabled) => setDrawingEnabled({ enabled })}
          />
        </Row>
        <Row
          title="Grid cursor"
          detail="While you draw, lines through the pointer run across the screen."
          error={grid.error}
        >
          <Switch label="Grid cursor" on={grid.data} onChange={(on) => setCursorGrid({ on })} />
        </Row>
        <Row
          title="Attach to windows"
          detail="Ink drawn over a window's button or text stays with it as the window moves, and goes when it closes."
          error={attach.error}
        >
          <Switch label="Attach to windows" on={attach.data} onChange={(on) => setAttachAuto({ on })} />
        </Row>
        <Row
          title="When another application comes to the front"
          detail="The tool is put down, so that your clicks reach it. Your drawing stays on the screen."
        >
          <Badge tone="neutral">Always</Badge>
        </Row>
      </Card>
      <Card title="Shortcuts" error={shortcuts.error}>
        <ShortcutRow id="mode.draw" title="Draw" detail="Starts drawing, or ends it." stored={shortcuts.data ?? {}} />
        <Row
          title="Drawing palette"
          detail="While you draw with a tool, the palette's own keys work in every application. Where one is also yours, yours wins."
        />
      </Card>
    </Page>
  );
}
