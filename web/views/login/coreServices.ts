// The login forms wired to the real core.
import { apiRequest, bindIdentity, captchaConfig, fetchAccount, loginWithCode, loginWithPassword, requestCode, verifyIdentity } from "../../core/api";
import { pullAll } from "../../core/sync";
import type { CodeKind, LoginServices } from "./services";

export const coreLoginServices: LoginServices = {
  captchaConfig,
  codeKinds: () => apiRequest<{ kinds?: CodeKind[] }>("GET", "/api/auth/code-kinds").then((a) => a.kinds ?? ["phone", "email"]),
  requestCode,
  loginWithCode,
  loginWithPassword,
  fetchAccount,
  verifyIdentity,
  bindIdentity,
  pullAll,
};
