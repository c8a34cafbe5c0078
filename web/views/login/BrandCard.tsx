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
        <path d="M178 30c5-5 9-5 12 0 3-5 7-5 12 0" />
        <path d="M204 52c3.5-3.5 6.5-3.5 8.5 0 2-3.5 5-3.5 8.5 0" />
      </g>
      <g className="zorv-bird-body">
        <path className="zorv-bird-far" d="M134 82c2-18 10-34 26-48-3 18-7 32-14 46" />
        <path d="M72 98c28-8 58-12 88-20 8-2 16-6 22-12" />
        <path d="M72 98c30 4 62 0 90-14" />
        <path d="M182 66c4-3 9-3 12 0l8-1-7 4" />
        <path d="M72 98l-24-9M72 98l-22 7" />
        <g className="zorv-bird-wing">
          <path d="M122 86C114 62 98 42 70 28c24 4 50 20 72 52" />
          <path d="M104 58c8 6 16 14 22 22" />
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
