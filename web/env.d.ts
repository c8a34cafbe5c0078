/** Build constants injected by Vite (see vite.config.ts). */
declare const __APP_VERSION__: string;
declare const __BUILT_AT__: string;
