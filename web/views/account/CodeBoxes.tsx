// Six single-digit boxes for a code; typing, Backspace and paste follow the rules in codeBoxes.ts.
import { useImperativeHandle, useRef, useState, type ClipboardEvent, type KeyboardEvent, type Ref } from "react";
import { CODE_BOXES, emptyBoxes, pasteIntoBoxes, typeIntoBox, type BoxesAfter } from "./codeBoxes";
import "./codeBoxes.css";

export interface CodeBoxesHandle {
  clear(): void;
  focus(): void;
}

interface Props {
  onChange(code: string): void;
  label?: string;
  ref?: Ref<CodeBoxesHandle>;
}

export function CodeBoxes({ onChange, label = "6 位验证码", ref }: Props) {
  const [boxes, setBoxes] = useState<string[]>(emptyBoxes);
  const inputs = useRef<(HTMLInputElement | null)[]>([]);

  const apply = ({ boxes: next, focus }: BoxesAfter) => {
    setBoxes(next);
    onChange(next.join(""));
    inputs.current[focus]?.focus();
  };

  useImperativeHandle(ref, () => ({
    clear() {
      setBoxes(emptyBoxes());
      onChange("");
    },
    focus() {
      inputs.current[0]?.focus();
    },
  }));

  const onKeyDown = (i: number) => (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Backspace" && !boxes[i] && i > 0) {
      e.preventDefault();
      inputs.current[i - 1]?.focus();
    }
  };
  const onPaste = (e: ClipboardEvent<HTMLDivElement>) => {
    const after = pasteIntoBoxes(e.clipboardData.getData("text"));
    if (!after) return;
    e.preventDefault();
    apply(after);
  };

  return (
    <div className="zorv-code-boxes" role="group" aria-label={label} onPaste={onPaste}>
      {Array.from({ length: CODE_BOXES }, (_, i) => (
        <input
          key={i}
          ref={(el) => {
            inputs.current[i] = el;
          }}
          className="zorv-code-box"
          type="text"
          inputMode="numeric"
          autoComplete={i === 0 ? "one-time-code" : "off"}
          aria-label={`第 ${i + 1} 位`}
          value={boxes[i]}
          onChange={(e) => {
            // The box held one digit before; the new value may add more around it.
            const raw = e.target.value;
            const typed = boxes[i] && raw.length > 1 ? raw.replace(boxes[i], "") || raw : raw;
            apply(typeIntoBox(boxes, i, typed));
          }}
          onKeyDown={onKeyDown(i)}
          onFocus={(e) => e.target.select()}
        />
      ))}
    </div>
  );
}
