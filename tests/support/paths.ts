import { fileURLToPath } from "node:url";
import path from "node:path";

export const repoRoot = path.resolve(fileURLToPath(new URL("../..", import.meta.url)));
const buildDir = process.env.ZORV_BUILD_DIR ?? path.join(repoRoot, "build");
export const serviceBinary = path.join(buildDir, "service/mirelle-service");
export const shellBinary = path.join(buildDir, "native/mirelle");
export const webDist = path.join(repoRoot, "web/dist");
export const artifactsDir = path.join(repoRoot, "test-artifacts");
