import logoMark from "../assets/logo-mark.svg";
import { translate } from "../lib/i18n";
import { cn } from "../lib/cn";

export function ProductName({ size }: { size?: string }) {
  return <span className={cn("product-name", size)}>{translate("app.name")}</span>;
}

export function ProductHeading() {
  return (
    <h1 className="product-heading" aria-label={translate("app.name")}>
      <img src={logoMark} alt="" aria-hidden="true" draggable={false} />
      <ProductName size="text-4xl" />
    </h1>
  );
}
