import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

/** Class names joined, a later conflicting class winning over an earlier one. */
export function cn(...values: ClassValue[]): string {
  return twMerge(clsx(values));
}
