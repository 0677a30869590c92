// The bar's small pictures, drawn on a 16-point grid in the current colour.

const stroke = { fill: "none", stroke: "currentColor", "stroke-width": 1.6, "stroke-linecap": "round" } as const;

const paths: Record<string, preact.JSX.Element> = {
  pen: <path d="M3 13l1-3.5L10.5 3a1.4 1.4 0 0 1 2 2L6 11.5zM9.5 4l2.5 2.5" {...stroke} />,
  highlighter: <path d="M4 12l2 2 7-7-2-2zM3 14h3M9 4l3 3" {...stroke} />,
  arrow: <path d="M3 13L13 3M7 3h6v6" {...stroke} />,
  rect: <rect x="2.5" y="4" width="11" height="8" rx="1" {...stroke} />,
  ellipse: <ellipse cx="8" cy="8" rx="5.5" ry="4" {...stroke} />,
  text: <path d="M3.5 4h9M8 4v9" {...stroke} />,
  mosaic: (
    <g fill="currentColor">
      <rect x="2.5" y="2.5" width="3.5" height="3.5" />
      <rect x="10" y="2.5" width="3.5" height="3.5" />
      <rect x="6.25" y="6.25" width="3.5" height="3.5" opacity="0.6" />
      <rect x="2.5" y="10" width="3.5" height="3.5" opacity="0.6" />
      <rect x="10" y="10" width="3.5" height="3.5" />
    </g>
  ),
  select: <path d="M4 2.5l8 6-3.6.6L10.5 13l-1.6.8-2.1-3.9L4 12.5z" fill="currentColor" />,
  eraser: <path d="M6 13h7M3.5 9.5l5-5.5 4 3.5-5 5.5H5.5z" {...stroke} />,
  undo: <path d="M5.5 4L2.5 7l3 3M3 7h6.5a3.5 3.5 0 0 1 0 7H7" {...stroke} />,
  redo: <path d="M10.5 4l3 3-3 3M13 7H6.5a3.5 3.5 0 0 0 0 7H9" {...stroke} />,
  clear: <path d="M3.5 4.5h9M6.5 4.5V3h3v1.5M5 4.5l.7 9h4.6l.7-9" {...stroke} />,
  os: <path d="M4 2.5l8 6-3.6.6L10.5 13l-1.6.8-2.1-3.9L4 12.5z" {...stroke} />,
  laser: (
    <g>
      <circle cx="8" cy="8" r="5" fill="currentColor" opacity="0.25" />
      <circle cx="8" cy="8" r="2.4" fill="currentColor" />
    </g>
  ),
  arrowhead: <path d="M3 3l10 4-4.5 1.5L7 13z" fill="currentColor" />,
  sampler: (
    <path d="M9.5 3.5l3 3M11 2.5a1.4 1.4 0 0 1 2.5 2.5l-1 1-2.5-2.5zM10 5L4 11l-1 2.5L5.5 12.5l6-6" {...stroke} />
  ),
  drawings: <path d="M2.5 4.5h4l1.5 1.5h5.5v7h-11zM2.5 4.5V3h4" {...stroke} />,
  pin: <path d="M6 2.5h4M7 2.5v4L4.5 9h7L9 6.5v-4M8 9v4.5" {...stroke} />,
  pause: <path d="M5.5 3.5v9M10.5 3.5v9" {...stroke} />,
  resume: <path d="M5 3l8 5-8 5z" fill="currentColor" />,
  draw: <path d="M3 13l1-3.5L10.5 3a1.4 1.4 0 0 1 2 2L6 11.5z" fill="currentColor" />,
};

export function Icon({ name }: { name: string }) {
  return (
    <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
      {paths[name]}
    </svg>
  );
}
