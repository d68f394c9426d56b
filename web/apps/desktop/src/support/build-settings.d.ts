// Set by the build (vite.config.ts).
declare const __ORTAVO_SUPPORT_HOST__: string;
declare const __ORTAVO_SUPPORT_STAND_IN__: boolean;
