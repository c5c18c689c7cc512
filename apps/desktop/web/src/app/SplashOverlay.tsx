// The launch splash: a blank cover until the native side decides, then the
// splash for 2 s (or until a key or click), fading out over 300 ms.

import { useEffect, useState } from "react";
import { ProductHeading } from "../ui/Product";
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
      className="splash-cover view"
      data-phase={phase}
      style={phase === "leaving" ? { opacity: 0, transition: `opacity ${kLeaveMs}ms`, pointerEvents: "none" } : undefined}
      onClick={() => setPhase("leaving")}
    >
      <ProductHeading />
    </div>
  );
}
