import { command, query } from "../bridge";

/** How the pointer is drawn into captures and recordings. */
export interface CursorStyle {
  off: boolean;
  texture: string;
  /** Times the system's own size, 0.5 to 4. */
  size: number;
  /** 0.05 to 1. */
  opacity: number;
}

export interface SpriteInfo {
  /** A PNG as a data URL. */
  png: string;
  /** Width and height in nominal pointer heights. */
  box: [number, number];
  /** As fractions of the picture's width and height. */
  hotspot: [number, number];
  /** The system's own bitmap rather than a drawn one. */
  captured: boolean;
}

export interface TextureInfo {
  id: string;
  label: string;
  /** Null for a texture that the overlay draws live. */
  sprite: SpriteInfo | null;
  pointer?: string;
}

export interface Catalog {
  /** Points in one nominal pointer height. */
  nominalHeight: number;
  textures: TextureInfo[];
}

/** The bounds of a style's size and opacity, as the host keeps them, its steps on a slider, and how a value reads. */
export const POINTER_SIZE = {
  min: 0.5,
  max: 4,
  step: 0.25,
  show: (size: number) => `${size.toFixed(2).replace(/\.?0+$/, "")}×`,
};
export const POINTER_OPACITY = {
  min: 0.05,
  max: 1,
  step: 0.05,
  show: (opacity: number) => `${Math.round(opacity * 100)}%`,
};

export const cursorTextures = query<Catalog, { shape?: string; texture?: string }>("cursor_textures");
export const cursorCapture = query<CursorStyle>("get_cursor_capture");
export const setCursorCapture = command<{ cursor: CursorStyle }>("set_cursor_capture");
