// The login forms wired to the real core.
import { bindIdentity, captchaConfig, fetchAccount, loginWithCode, loginWithPassword, requestCode } from "../../core/api";
import { pullAll } from "../../core/sync";
import type { LoginServices } from "./services";

export const coreLoginServices: LoginServices = {
  captchaConfig,
  requestCode,
  loginWithCode,
  loginWithPassword,
  fetchAccount,
  bindIdentity,
  pullAll,
};
