// The page shown while no token is stored: brand card, phone or e-mail card, the welcome while the
// first pull runs, and the Bind-phone prompt after an e-mail login into an account without a phone.
import { skyAttrOf, useTimeOfDay } from "../../theme";
import { useToast } from "../toast/Toast";
import { BindPhonePrompt } from "./BindPhonePrompt";
import { BrandCard } from "./BrandCard";
import { EmailCard, PhoneCard } from "./LoginCards";
import { coreLoginServices } from "./coreServices";
import type { LoginServices } from "./services";
import { useLoginForm } from "./useLoginForm";
import "./login.css";

export function LoginPage({ onDone, services = coreLoginServices }: { onDone(): void; services?: LoginServices }) {
  const say = useToast();
  const form = useLoginForm(services, onDone, say);
  const { bucket } = useTimeOfDay();

  return (
    <div className="sunny zorv-login" data-sky={skyAttrOf(bucket)}>
      <div className="grain" />
      <div className="zorv-login-grid">
        <BrandCard />
        <div className={`zorv-login-stage${form.leaving ? " is-leaving" : ""}`}>
          <div className="zorv-login-cards" aria-hidden={form.leaving || undefined}>
            {form.mode === "phone" ? <PhoneCard form={form} say={say} /> : <EmailCard form={form} />}
          </div>
          <div className="zorv-welcome" role="status" aria-live="polite">
            {form.leaving && (
              <>
                <div className="zorv-welcome-title">欢迎回来</div>
                <div className="zorv-welcome-sub">正在同步数据…</div>
              </>
            )}
          </div>
        </div>
      </div>
      {form.bindFor && (
        <BindPhonePrompt
          account={form.bindFor.account}
          proofFirst={form.bindFor.proofFirst}
          appId={form.appId}
          services={services}
          say={say}
          onClose={form.finishBinding}
        />
      )}
    </div>
  );
}
