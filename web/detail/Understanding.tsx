// "它的理解": what the service made of the fragment, and where the user corrects it.
import { useState, type KeyboardEvent } from "react";
import { entities, topics, type Fragment } from "../core/records";
import type { Correction } from "../core/api";
import { localStatus } from "../core/outbox";
import { isComposing } from "../theme/keys";
import { summaryMark } from "../core/origin";

interface Props {
  fragment: Fragment;
  thanks: boolean;
  send: (correction: Correction) => void;
}

function distinctTopicNames(): string[] {
  return [...new Set(topics.map((t) => t.name))];
}

/** A small focused field: Enter (not while composing) hands over the trimmed, non-blank text; Escape cancels. */
function EditorField(props: {
  width: number;
  placeholder: string;
  label: string;
  value: string;
  onChange: (text: string) => void;
  onSubmit: (trimmed: string) => void;
  onCancel: () => void;
  closeOnBlur?: boolean;
}) {
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "Escape") props.onCancel();
    else if (e.key === "Enter" && !isComposing(e)) {
      e.preventDefault();
      const text = props.value.trim();
      if (text) props.onSubmit(text);
    }
  };
  return (
    <input
      className="zorv-ufield"
      style={{ width: props.width }}
      placeholder={props.placeholder}
      aria-label={props.label}
      autoFocus
      value={props.value}
      onChange={(e) => props.onChange(e.target.value)}
      onBlur={props.closeOnBlur ? props.onCancel : undefined}
      onKeyDown={onKeyDown}
    />
  );
}

function CategoryChip({ fragment, send }: Omit<Props, "thanks">) {
  const [open, setOpen] = useState(false);
  const [custom, setCustom] = useState("");
  const current = fragment.category ?? "";
  const choose = (name: string) => {
    setOpen(false);
    if (name !== current)
      send({ field: "category", newValue: name, ...(current ? { oldValue: current } : {}) } as Correction);
  };
  if (!open) {
    return current ? (
      <button type="button" className="zorv-uchip" title="点此改类别" onClick={() => setOpen(true)}>
        {current}
      </button>
    ) : (
      <button type="button" className="zorv-uchip zorv-uchip--outline" title="点此归类" onClick={() => setOpen(true)}>
        {fragment.state === "ready" ? "判断不出来" : "归个类"}
      </button>
    );
  }
  return (
    <span className="zorv-ueditor" role="group" aria-label="改类别">
      {distinctTopicNames().map((name) => (
        <button key={name} type="button" className="zorv-uchip" onClick={() => choose(name)}>
          {name}
        </button>
      ))}
      <EditorField
        width={96}
        placeholder="自定义…"
        label="自定义类别"
        value={custom}
        onChange={setCustom}
        onSubmit={(text) => {
          setOpen(false);
          setCustom("");
          send({ field: "category", newValue: text, ...(current ? { oldValue: current } : {}) } as Correction);
        }}
        onCancel={() => setOpen(false)}
      />
    </span>
  );
}

function TagAdder({ send }: Pick<Props, "send">) {
  const [text, setText] = useState<string | null>(null);
  if (text === null)
    return (
      <button type="button" className="zorv-textbutton zorv-textbutton--11" onClick={() => setText("")}>
        补标签
      </button>
    );
  return (
    <EditorField
      width={80}
      placeholder="新标签"
      label="新标签"
      value={text}
      onChange={setText}
      onSubmit={(tag) => {
        setText(null);
        send({ field: "tag-add", newValue: tag });
      }}
      onCancel={() => setText(null)}
      closeOnBlur
    />
  );
}

function Summary({ fragment, send }: Omit<Props, "thanks">) {
  const [editing, setEditing] = useState<string | null>(null);
  const summary = fragment.summary;
  const mark = summaryMark(fragment);
  if (!summary) return null;
  if (editing === null)
    return (
      <p className="zorv-usummary" title="点此改摘要" onClick={() => setEditing(summary)}>
        {summary}
        {mark && (
          <>
            {" "}
            <span className="zorv-usummary__ai">{mark}</span>
          </>
        )}
      </p>
    );
  const save = () => {
    const text = editing.trim();
    setEditing(null);
    if (text && text !== summary) send({ field: "summary", newValue: text });
  };
  return (
    <div className="zorv-usummary-editor">
      <textarea rows={2} autoFocus aria-label="摘要" value={editing} onChange={(e) => setEditing(e.target.value)} />
      <button type="button" className="zorv-textbutton zorv-textbutton--11" onClick={save}>
        保存摘要
      </button>
    </div>
  );
}

export function Understanding({ fragment, thanks, send }: Props) {
  if (fragment.state === "processing") {
    return (
      <p className="zorv-uwaiting">{localStatus(fragment.id) !== null ? "还没送到服务器，联网后自动补发" : "待整理"}</p>
    );
  }
  const known = fragment.entityRefs
    .map((ref) => entities.find((e) => e.id === ref))
    .filter((e): e is (typeof entities)[number] => !!e);
  return (
    <>
      <div className="zorv-uchips">
        <CategoryChip fragment={fragment} send={send} />
        {fragment.tags.map((tag, i) => (
          <span key={`${i}:${tag}`} className="zorv-uchip zorv-uchip--tag">
            {tag}
            <button type="button" className="zorv-udel" title="删掉这个标签" aria-label={`删掉标签 ${tag}`} onClick={() => send({ field: "tag-remove", oldValue: tag })}>
              删
            </button>
          </span>
        ))}
        <TagAdder send={send} />
      </div>
      {fragment.entityRefs.length > 0 && (
        <div className="zorv-uentities">
          <span className="zorv-uentities__label">实体</span>
          {known.map((e) => (
            <span key={e.id} className="zorv-uentity">
              {e.displayName}
              <button type="button" className="zorv-udel" title="这不是一个实体" aria-label={`删掉实体 ${e.displayName}`} onClick={() => send({ field: "entity-remove", oldValue: e.displayName })}>
                删
              </button>
            </span>
          ))}
        </div>
      )}
      {thanks && <p className="zorv-uthanks">已记下你的纠正，同类内容以后会判得更准。</p>}
      <Summary fragment={fragment} send={send} />
      {fragment.contextDesc && <p className="zorv-ucontext">语境：{fragment.contextDesc}</p>}
    </>
  );
}
