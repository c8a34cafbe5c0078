// The web app manifest of the browser version: what a phone needs to install it and to offer it
// as a place to share text and links to.
export const SHARE_ACTION = "/share";

export interface ManifestIcon {
  src: string;
  sizes: string;
  type: string;
  purpose?: string;
}

// The day paper of the theme: the colour the first frame wears before the page draws.
export const PAPER = "#F5F0E5";

export function appManifest(icons: ManifestIcon[]) {
  return {
    id: "/",
    name: "Mirelle",
    short_name: "Mirelle",
    description: "你只管扔，我负责长",
    lang: "zh-CN",
    start_url: "/",
    scope: "/",
    display: "standalone",
    orientation: "portrait",
    theme_color: PAPER,
    background_color: PAPER,
    icons,
    share_target: {
      action: SHARE_ACTION,
      method: "GET",
      params: { title: "title", text: "text", url: "url" },
    },
  };
}
