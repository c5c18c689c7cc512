// The page's query cache and its queries.

import { QueryClient, useQuery } from "@tanstack/react-query";
import { commands, unwrap } from "../lib/bridge";

export const queryClient = new QueryClient();

export function useAppInfo() {
  return useQuery({
    queryKey: ["core", "appInfo"],
    queryFn: () => unwrap(commands.appInfo()),
    staleTime: Infinity,
    retry: false,
  });
}

export function useSplash() {
  return useQuery({
    queryKey: ["window", "splash"],
    queryFn: () => commands.takeSplash().catch(() => false),
    staleTime: Infinity,
    gcTime: Infinity,
    retry: false,
  });
}

export function useLicences() {
  return useQuery({
    queryKey: ["about", "licences"],
    queryFn: () => commands.aboutLicences(),
    staleTime: Infinity,
    retry: false,
  });
}

export function useLastCrash() {
  return useQuery({
    queryKey: ["support", "crash"],
    queryFn: () => commands.crashLast(),
    staleTime: Infinity,
    retry: false,
  });
}

export function useRightClickStatus() {
  return useQuery({
    queryKey: ["shell", "rightClick"],
    queryFn: () => unwrap(commands.rightClickStatus()),
    retry: false,
  });
}
