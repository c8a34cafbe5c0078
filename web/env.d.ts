/** Release constants injected by Vite's define (release/viteDefines.ts, from release/release.json). */
declare const __APP_VERSION__: string;
declare const __BUILT_AT__: string;
declare const __DEFAULT_SERVICE_URL__: string;
declare const __DEFAULT_CAPTCHA_SCRIPT_URL__: string;

interface Window {
  /** Injected by the desktop shell before page scripts run (app scheme only). */
  __ZORV_CONFIG__?: {
    serviceUrl?: string;
    captchaScriptUrl?: string;
    /** How often at most the Main page pulls again while visible, in ms (diagnostics and tests). */
    keepUpMs?: number;
    /** The wait after lines finish before the derived collections are read again, in ms. */
    keepUpSettleMs?: number;
  };
  /** The shell's event bridge (app scheme only). */
  __ZORV_BRIDGE__?: {
    emit(name: string, payload: unknown): Promise<void>;
    listen(name: string, handler: (event: { payload: any }) => void): Promise<() => void>;
  };
}

/** The serif face's subsets: character ranges and the file of each weight (theme/serifSubsetsPlugin.ts). */
declare module "virtual:serif-subsets" {
  const subsets: [ranges: string, files: Record<number, string>][];
  export default subsets;
  /** The subsets' index, packed (theme/subsetIndex.ts). */
  export const packedIndex: string;
}
