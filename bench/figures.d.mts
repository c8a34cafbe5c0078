export interface Figure {
  measure: string;
  value: string;
  goal?: string;
  met?: boolean | null;
  /** Shown in the table of RESULTS.md (the default unless `headlines` of recordFigures says otherwise). */
  headline?: boolean;
}
export declare const resultsDir: string;
export declare function machine(): string;
export declare function isTheBuild(binary: string): boolean;
export declare function commandOf(base: string, prefix: string, setByScript?: string[]): string;
export declare function figureLog(tag: string, width: number): { print(what: string, value: string): void; printed: Figure[] };
export declare function recordFigures(bench: string, command: string, figures: Figure[], options?: { headlines?: RegExp[] }): void;
