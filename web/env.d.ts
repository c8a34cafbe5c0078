/** Build constants injected by Vite (see vite.config.ts). */
declare const __APP_VERSION__: string;

interface Window {
  /** Injected by the desktop shell before page scripts run (app scheme only). */
  __ZORV_CONFIG__?: { serviceUrl?: string; captchaScriptUrl?: string };
  /** The shell's event bridge (app scheme only). */
  __ZORV_BRIDGE__?: {
    emit(name: string, payload: unknown): Promise<void>;
    listen(name: string, handler: (event: { payload: any }) => void): Promise<() => void>;
  };
}
