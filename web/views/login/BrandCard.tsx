// The brand card beside the login card: a bird in flight, the wordmark and what the app does.
const FEATURES: [string, string][] = [
  ["随手一记", "开口说就好，不必组织语言"],
  ["AI 替你收", "碎念自动归拢，长出条理"],
  ["要时唤回", "一句话，找回旧日所记"],
];

function Birds() {
  return (
    <svg className="zorv-birds" viewBox="0 0 240 150" aria-hidden="true">
      <g className="zorv-bird-small">
        <path d="M168 34c5-5 9-5 12 0 3-5 7-5 12 0" />
        <path d="M196 56c3.5-3.5 6.5-3.5 8.5 0 2-3.5 5-3.5 8.5 0" />
      </g>
      <g className="zorv-bird-body">
        <path d="M40 98c22 4 46 4 70-4 12-4 22-4 30 0 6 3 12 3 18 0" />
        <path d="M150 94c4-6 10-8 16-6l6 3-7 1" />
        <path d="M40 98c-8-1-15 1-22 6 8 0 14-1 20-3" />
        <g className="zorv-bird-wing">
          <path d="M92 95c-6-22-2-44 16-62 6 18 12 40 14 58" />
          <path d="M104 90c4-14 10-26 18-36" />
        </g>
      </g>
    </svg>
  );
}

export function BrandCard() {
  return (
    <section className="zorv-brand-card" aria-label="Mirelle">
      <Birds />
      <div className="zorv-brand-word">
        Mirel<span className="zorv-brand-quenna">Quenna</span>
      </div>
      <p className="zorv-brand-tagline">把飞过的念头，轻轻接住。</p>
      <ul className="zorv-brand-features">
        {FEATURES.map(([title, text]) => (
          <li key={title}>
            <strong>{title}</strong>
            <span>{text}</span>
          </li>
        ))}
      </ul>
      <p className="zorv-brand-colophon">
        你的Quenna只属于你 · AI 只做整理，不看不该看的 <span className="zorv-brand-dot">·</span> Mirelle
      </p>
    </section>
  );
}
