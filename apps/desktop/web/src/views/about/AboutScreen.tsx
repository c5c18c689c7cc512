// The About screen: the version, the web site, the licence notices and the
// support actions.

import { useMutation } from "@tanstack/react-query";
import { useEffect, useMemo, useState } from "react";
import logoMark from "../../assets/logo-mark.svg";
import { useAppInfo, useLicences } from "../../app/queries";
import { commands, errorMessage, toAppError, unwrap, type AppError } from "../../lib/bridge";
import { translate } from "../../lib/i18n";
import { useCloseAbout } from "../../stores/overlay";
import { Button } from "../../ui/Button";
import { ProductName } from "../../ui/Product";
import { Spinner } from "../../ui/Spinner";
import { ErrorLine } from "../ErrorLine";
import { readNotices, type Block, type Inline } from "./notices";
import { SupportActions } from "./support";
import "../screens.css";

export function useOpenWebsite() {
  return useMutation<null, AppError>({
    mutationFn: () => unwrap(commands.aboutOpenWebsite()).catch((failure: unknown) => Promise.reject(toAppError(failure))),
  });
}

export function AboutScreen() {
  const close = useCloseAbout();
  const [licences, setLicences] = useState(false);
  // Asked for as soon as About opens, so the notices are there when they are chosen.
  useLicences();
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      event.preventDefault();
      if (licences) setLicences(false);
      else close();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [licences, close]);
  return (
    <div className="screen" data-view="about">
      <header className="screen-header">
        {licences ? (
          <>
            <h1 className="text-lg font-semibold">{translate("about.licences")}</h1>
            <Button variant="outline" onClick={() => setLicences(false)}>
              {translate("about.back")}
            </Button>
          </>
        ) : (
          <>
            <h1 className="text-lg font-semibold">{translate("about.title", { name: translate("app.name") })}</h1>
            <Button onClick={close}>{translate("settings.done")}</Button>
          </>
        )}
      </header>
      <main className="screen-main">{licences ? <LicencesText /> : <AboutBody onLicences={() => setLicences(true)} />}</main>
    </div>
  );
}

function AboutBody({ onLicences }: { onLicences: () => void }) {
  const appInfo = useAppInfo();
  const website = useOpenWebsite();
  return (
    <div className="about-column">
      <img src={logoMark} alt="" aria-hidden="true" draggable={false} className="about-logo" />
      <ProductName size="text-4xl" />
      {appInfo.data && <p className="text-sm text-muted">{translate("about.version", { version: appInfo.data.appVersion })}</p>}
      <p className="balance">{translate("app.tagline")}</p>
      <p className="text-sm text-muted">{translate("about.free")}</p>
      <p className="text-sm text-muted">{translate("about.copyright", { publisher: translate("app.publisher") })}</p>
      <div className="button-row">
        <Button variant="link" onClick={() => website.mutate()}>
          {translate("about.website")}
        </Button>
        <Button variant="outline" onClick={onLicences}>
          {translate("about.licences")}
        </Button>
      </div>
      {website.error && <ErrorLine text={errorMessage(website.error)} />}
      <div className="about-support">
        <p className="text-sm text-muted balance">{translate("support.help")}</p>
        <SupportActions />
      </div>
    </div>
  );
}

// Blocks drawn at once, then per frame: the first screenful shows at once
// and the rest (over two megabytes of licence texts) fills in behind it.
const kFirstBlocks = 60;
const kBlocksPerFrame = 120;

function LicencesText() {
  const licences = useLicences();
  const blocks = useMemo(() => readNotices(licences.data ?? ""), [licences.data]);
  const [shown, setShown] = useState(kFirstBlocks);
  useEffect(() => {
    if (shown >= blocks.length) return;
    const frame = requestAnimationFrame(() => setShown((count) => count + kBlocksPerFrame));
    return () => cancelAnimationFrame(frame);
  }, [shown, blocks.length]);
  return (
    <article
      className="licences"
      aria-label={translate("about.licences")}
      aria-busy={licences.isPending || shown < blocks.length}
      tabIndex={0}
    >
      {licences.isPending && <Spinner label={translate("about.licences")} />}
      {blocks.slice(0, shown).map((block, index) => (
        <NoticeBlock key={index} block={block} />
      ))}
    </article>
  );
}

function InlineText({ inline }: { inline: Inline[] }) {
  return (
    <>
      {inline.map((part, index) =>
        part.kind === "link" ? (
          <span key={index} className="notice-link" title={part.href}>
            {part.text}
          </span>
        ) : (
          part.text
        ),
      )}
    </>
  );
}

function NoticeBlock({ block }: { block: Block }) {
  switch (block.kind) {
    case "heading": {
      // The screen's own title is the page's first heading.
      const Tag = (["h2", "h3", "h4"] as const)[block.level - 1];
      return <Tag>{block.text}</Tag>;
    }
    case "paragraph":
      return (
        <p>
          <InlineText inline={block.inline} />
        </p>
      );
    case "list": {
      const List = block.ordered ? "ol" : "ul";
      return (
        <List>
          {block.items.map((item, index) => (
            <li key={index}>
              <InlineText inline={item} />
            </li>
          ))}
        </List>
      );
    }
    case "code":
      return <pre>{block.text}</pre>;
  }
}
