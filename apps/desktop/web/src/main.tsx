import { QueryClientProvider } from "@tanstack/react-query";
import { setNonce } from "get-nonce";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { queryClient } from "./app/queries";
import { loadLanguage } from "./lib/i18n";
import { installShell } from "./lib/shell";
import "./styles/brand.css";
import "./styles/theme.css";

// The shell puts a fresh nonce on the entry document's style element and
// into the policy; style elements the UI primitives add carry the same one,
// since the policy admits no other inline style element.
const brand = document.querySelector<HTMLStyleElement>("style[nonce]");
if (brand?.nonce) setNonce(brand.nonce);

installShell();

const root = document.getElementById("root");
if (root === null) throw new Error("#root element missing from index.html");

void loadLanguage().finally(() => {
  createRoot(root).render(
    <StrictMode>
      <QueryClientProvider client={queryClient}>
        <App />
      </QueryClientProvider>
    </StrictMode>,
  );
});
