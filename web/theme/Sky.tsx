import { useEffect, useState } from "react";
import { skyAt, starsOpacity, STARS, sunOpacity, sunPosition } from "./time";
import "./sky.css";

function gradientAt(t: number): string {
  const sky = skyAt(t);
  return `linear-gradient(176deg, ${sky.top} 0%, ${sky.middle} 50%, ${sky.bottom} 100%)`;
}

function localHours(): number {
  const now = new Date();
  return now.getHours() + now.getMinutes() / 60;
}

/**
 * The live sky behind the compact layout: a gradient that follows the hour (cross-faded between
 * two layers), the sun on its arc and the stars. Publishes the on-sky text colour as `--on-sky`.
 */
export function Sky() {
  const [t, setT] = useState(localHours);
  // Two gradient layers take turns: each update paints the hidden one and fades it in.
  const [layers, setLayers] = useState(() => ({ gradients: [gradientAt(t), gradientAt(t)], front: 0 }));

  useEffect(() => {
    const timer = setInterval(() => {
      const next = localHours();
      setT(next);
      setLayers((cur) => {
        const back = 1 - cur.front;
        const gradients = [...cur.gradients];
        gradients[back] = gradientAt(next);
        return { gradients, front: back };
      });
    }, 30_000);
    return () => clearInterval(timer);
  }, []);

  const sky = skyAt(t);
  useEffect(() => {
    document.documentElement.style.setProperty("--on-sky", sky.onSky);
  }, [sky.onSky]);
  useEffect(() => () => void document.documentElement.style.removeProperty("--on-sky"), []);

  const sun = sunPosition(t);
  const disc = sunOpacity(t, sky.night);
  const at = sun ? { left: `${sun.x}%`, top: `${sun.y}%` } : { left: "50%", top: "62%" };
  return (
    <div className="zorv-sky" aria-hidden="true">
      {layers.gradients.map((g, i) => (
        <div key={i} className="zorv-sky-layer" style={{ backgroundImage: g, opacity: i === layers.front ? 1 : 0 }} />
      ))}
      <svg className="zorv-sky-stars" viewBox="0 0 100 100" preserveAspectRatio="none" style={{ opacity: starsOpacity(sky.night) }}>
        {STARS.map((s, k) => (
          <circle key={k} cx={s.cx} cy={s.cy} r={s.r} fill="#fff" opacity={s.opacity} />
        ))}
      </svg>
      <div className="zorv-sky-halo" style={{ ...at, opacity: 0.85 * disc }} />
      <div className="zorv-sky-sun" style={{ ...at, opacity: disc }} />
    </div>
  );
}
