// The error line of the screens and panels: announced at once, marked by
// the highlight bar, with an optional hint under the message.

import { CircleAlert } from "lucide-react";

/** `icon` adds the alert icon; "filled" fills it with the highlight colour. */
export function ErrorLine({ text, hint, icon = false }: { text: string; hint?: string | null; icon?: boolean | "filled" }) {
  return (
    <div role="alert" className="alert-line text-sm error-line">
      {icon && <CircleAlert aria-hidden="true" width={16} height={16} className={icon === "filled" ? "alert-icon filled" : "alert-icon"} />}
      <div>
        <p>{text}</p>
        {hint && <p className="text-muted">{hint}</p>}
      </div>
    </div>
  );
}
