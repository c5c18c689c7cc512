// The launch splash: a blank cover until the native side decides, then the
// splash for 2 s (or until a key or click), fading out over 300 ms.

import { useEffect, useState } from "react";
import logoMark from "../assets/logo-mark.svg";
import { translate } from "../lib/i18n";
import { ProductName } from "../ui/Product";
import "./splash.css";
import { useSplash } from "./queries";

const kShowMs = 2000;
const kLeaveMs = 300;

type Phase = "showing" | "leaving" | "gone";

export function SplashOverlay() {
  const splash = useSplash();
  const [phase, setPhase] = useState<Phase>("showing");
  const showing = splash.data === true && phase === "showing";

  useEffect(() => {
    if (!showing) return;
    const leave = () => setPhase("leaving");
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") leave();
    };
    const timer = setTimeout(leave, kShowMs);
    window.addEventListener("keydown", onKey);
    return () => {
      clearTimeout(timer);
      window.removeEventListener("keydown", onKey);
    };
  }, [showing]);

  useEffect(() => {
    if (phase !== "leaving") return;
    const timer = setTimeout(() => setPhase("gone"), kLeaveMs);
    return () => clearTimeout(timer);
  }, [phase]);

  if (splash.isPending) return <div className="splash-cover" aria-hidden="true" />;
  if (splash.data !== true || phase === "gone") return null;
  return (
    <div
      role="status"
      aria-label={translate("splash.label")}
      className="splash-cover splash"
      data-phase={phase}
      style={phase === "leaving" ? { opacity: 0, transition: `opacity ${kLeaveMs}ms`, pointerEvents: "none" } : undefined}
      onClick={() => setPhase("leaving")}
    >
      <img src={logoMark} alt="" aria-hidden="true" draggable={false} className="splash-logo" />
      <ProductName size="text-5xl splash-name" />
      <p className="splash-tagline text-muted">{translate("splash.tagline")}</p>
      <p className="splash-credit text-sm text-muted">{translate("splash.credit", { publisher: translate("app.publisher") })}</p>
    </div>
  );
}
