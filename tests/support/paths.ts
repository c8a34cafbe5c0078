import { fileURLToPath } from "node:url";
import path from "node:path";

export const repoRoot = path.resolve(fileURLToPath(new URL("../..", import.meta.url)));
export const serviceBinary = path.join(repoRoot, "build/service/mirelle-service");
export const shellBinary = path.join(repoRoot, "build/native/mirelle");
export const webDist = path.join(repoRoot, "web/dist");
export const artifactsDir = path.join(repoRoot, "test-artifacts");
