// A rectangle, in whatever unit the page that holds it names: points, pixels or fractions of a picture.

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}
