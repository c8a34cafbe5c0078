// The Mood cover: a rounded card whose gradient and weather layers follow the week's mood.
import type { CSSProperties, ReactNode } from "react";
import { moodBlend, moodStyleVars } from "./moodBlend";
import "./moodCover.css";

export interface MoodCoverProps {
  v: number;
  a: number;
  confidence?: number;
  height: number;
  /** Shown at the cover's bottom. */
  children?: ReactNode;
}

export function MoodCover({ v, a, confidence = 1, height, children }: MoodCoverProps) {
  const blend = moodBlend(v, a, confidence);
  const style = { ...moodStyleVars(blend), height } as CSSProperties;
  return (
    <div className="zorv-wx" style={style} data-light-text={blend.lightText ? "true" : "false"}>
      <div className="wx-base" aria-hidden="true" />
      <div className="wx-spots" aria-hidden="true">
        <span />
        <span />
        <span />
      </div>
      <div className="wx-rain" aria-hidden="true" />
      <div className="wx-mist" aria-hidden="true">
        <span />
        <span />
      </div>
      <div className="wx-horizon" aria-hidden="true" />
      <div className={`wx-shade${blend.lightText ? " light" : ""}`} aria-hidden="true" />
      <div className="wx-content" style={{ color: blend.lightText ? "#2c2c2c" : "#fff" }}>
        {children}
      </div>
    </div>
  );
}
