import { enqueueCapture } from "../core/outbox";
import { useDraft } from "../shell/drafts";
import { isComposing } from "../theme/keys";

export function QuickCapture() {
  const [text, setText] = useDraft("quick-capture");
  const submit = () => {
    const line = text.trim();
    if (!line) return;
    enqueueCapture(line);
    setText("");
  };
  return (
    <div className="zorv-quick liquid-glass-strong">
      <input
        className="zorv-quick__field"
        aria-label="快速记录"
        placeholder="扔进来…"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && !isComposing(e)) {
            e.preventDefault();
            submit();
          }
        }}
      />
      <button type="button" className="zorv-quick__button" onClick={submit}>
        记下
      </button>
    </div>
  );
}
