// The Settings and About screens over the window's view.

export { SettingsScreen } from "./settings/SettingsScreen";
export { AboutScreen } from "./about/AboutScreen";
