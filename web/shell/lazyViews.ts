// The Main page's views that are not on its first screen: each comes in a chunk of its own, loaded
// the first time it is shown, so the first Day board waits for none of them. The browser version
// fetches its chunks from the service that served the page, so it loads them all before drawing
// (preloadViews, main.tsx): a view opened after the service went away still opens.
import { createElement, lazy, useState, type ComponentType } from "react";
import { loadOutboxView } from "../views/outbox/OutboxLayer";

interface LazyView<P> {
  View: ComponentType<P>;
  load(): Promise<unknown>;
}

function lazyView<P extends object>(load: () => Promise<ComponentType<P>>): LazyView<P> {
  let loaded: ComponentType<P> | null = null;
  const start = () =>
    load().then((component) => {
      loaded = component;
      return component;
    });
  const Suspending = lazy(() => start().then((component) => ({ default: component })));
  // Once the chunk is there a view draws at once, without a pass through its Suspense boundary;
  // each mounted view keeps the component it started with, so it never remounts.
  function View(props: P) {
    const [component] = useState<ComponentType<P>>(() => loaded ?? Suspending);
    return createElement(component, props);
  }
  return { View, load: start };
}

const search = lazyView(() => import("../search/SearchView").then((m) => m.SearchView));
const digest = lazyView(() => import("../views/digest/DigestView").then((m) => m.DigestView));
const insights = lazyView(() => import("../views/insights/InsightsView").then((m) => m.InsightsView));
const entities = lazyView(() => import("../views/entities/EntitiesView").then((m) => m.EntitiesView));
const folders = lazyView(() => import("../views/folders/FoldersView").then((m) => m.FoldersView));
const topics = lazyView(() => import("../views/topics/TopicsView").then((m) => m.TopicsView));
const settings = lazyView(() => import("../views/settings/SettingsView").then((m) => m.SettingsView));
const detail = lazyView(() => import("../detail/FragmentDetailSheet").then((m) => m.FragmentDetailSheet));
const login = lazyView(() => import("../views/login/LoginPage").then((m) => m.LoginPage));
const compact = lazyView(() => import("./compact/CompactLayout").then((m) => m.CompactLayout));
const capturePanel = lazyView(() => import("../views/capture-panel/CapturePanel").then((m) => m.CapturePanel));

export const SearchView = search.View;
export const DigestView = digest.View;
export const InsightsView = insights.View;
export const EntitiesView = entities.View;
export const FoldersView = folders.View;
export const TopicsView = topics.View;
export const SettingsView = settings.View;
export const FragmentDetailSheet = detail.View;
export const LoginPage = login.View;
export const CompactLayout = compact.View;
export const CapturePanel = capturePanel.View;

/** Loads every view's chunk; one that fails is tried again when its view is shown. */
export function preloadViews(): Promise<unknown> {
  const all = [search, digest, insights, entities, folders, topics, settings, detail, login, compact, capturePanel].map((v) => v.load);
  return Promise.all([...all, loadOutboxView].map((l) => l().catch(() => undefined)));
}
