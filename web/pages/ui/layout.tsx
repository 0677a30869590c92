import { Info, TriangleAlert, type LucideIcon } from "lucide-preact";
import type { ComponentChildren } from "preact";
import { AttemptScope } from "./attempt";

export type Tone = "neutral" | "good" | "warning" | "bad";

interface PageProps {
  title: string;
  lead: string;
  action?: ComponentChildren;
  children: ComponentChildren;
}

export function Page({ title, lead, action, children }: PageProps) {
  return (
    <div class="page">
      <header class="page-header">
        <div>
          <h1>{title}</h1>
          <p>{lead}</p>
        </div>
        {action}
      </header>
      {children}
    </div>
  );
}

interface CardProps {
  title?: string;
  error?: string | undefined;
  children: ComponentChildren;
}

export function Card({ title, error, children }: CardProps) {
  return (
    <section class="group" aria-label={title}>
      {title && <h2>{title}</h2>}
      <div class="card">
        <AttemptScope error={error}>{children}</AttemptScope>
      </div>
    </section>
  );
}

interface RowProps {
  title: ComponentChildren;
  detail?: ComponentChildren;
  icon?: LucideIcon;
  /** Belongs to the row above it. */
  nested?: boolean;
  error?: string | undefined;
  /** The row's controls. */
  children?: ComponentChildren;
}

export function Row({ title, detail, icon: Icon, nested = false, error, children }: RowProps) {
  return (
    <div class={nested ? "row nested" : "row"}>
      <AttemptScope error={error}>
        {Icon && (
          <span class="row-icon">
            <Icon size={17} aria-hidden />
          </span>
        )}
        <div class="row-text">
          <div class="row-title">{title}</div>
          {detail && <div class="row-detail">{detail}</div>}
        </div>
        <div class="row-controls">{children}</div>
      </AttemptScope>
    </div>
  );
}

interface EmptyProps {
  icon: LucideIcon;
  title: string;
  detail: string;
  children?: ComponentChildren;
}

export function Empty({ icon: Icon, title, detail, children }: EmptyProps) {
  return (
    <div class="empty">
      <span class="empty-icon">
        <Icon size={24} aria-hidden />
      </span>
      <strong>{title}</strong>
      <p>{detail}</p>
      {children}
    </div>
  );
}

export function Badge({ tone, children }: { tone: Tone; children: ComponentChildren }) {
  return <span class={`badge ${tone}`}>{children}</span>;
}

export function Notice({
  tone,
  action,
  children,
}: {
  tone: Tone;
  action?: ComponentChildren;
  children: ComponentChildren;
}) {
  const Icon = tone === "neutral" ? Info : TriangleAlert;
  return (
    <div class={`notice ${tone}`} role="status">
      <AttemptScope>
        <Icon size={16} aria-hidden />
        <p>{children}</p>
        {action}
      </AttemptScope>
    </div>
  );
}

/** A name that a stranger chose: its writing direction can't reorder the text around it. */
export function Name({ children }: { children: string }) {
  return <bdi class="name">{children}</bdi>;
}
