#include "platform/gtk/web_view.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/config.h"
#include "app/navigation.h"
#include "bridge/bridge.h"
#include "platform/gtk/owned.h"
#include "platform/gtk/page_scripts.h"
#include "platform/gtk/web_context.h"

namespace mirelle::gtk {
namespace {

const std::string kAppPagePattern = std::string(kAppOrigin) + "/*";
const char* const kAppPages[] = {kAppPagePattern.c_str(), nullptr};

void add_script(WebKitUserContentManager* manager, const std::string& source, const char* world,
                WebKitUserScriptInjectionTime when) {
  Owned<WebKitUserScript, &webkit_user_script_unref> script{
      world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, when, world,
                                               kAppPages, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, when, kAppPages, nullptr)};
  webkit_user_content_manager_add_script(manager, script.get());
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer user) {
  auto* view = static_cast<WebKitWebView*>(user);
  // The handler lives in the bridge world of app pages only; checking the page as well keeps a
  // message in flight during a navigation from being taken for the new page's.
  if (!shows_app_page(view)) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  GCharPtr text{jsc_value_to_string(value)};
  auto message = nlohmann::json::parse(text.get(), nullptr, /*allow_exceptions=*/false);
  if (!message.is_object() || !message.contains("kind") || !message["kind"].is_string()) return;
  auto* hooks = static_cast<ViewHooks*>(g_object_get_data(G_OBJECT(view), kViewHooksKey));
  if (!hooks) return;
  const std::string kind = message["kind"];
  if (kind == "emit") {
    if (!message.contains("name") || !message["name"].is_string()) return;
    if (!message.contains("payload") || !message["payload"].is_string()) return;
    std::string name = message["name"];
    std::string payload = message["payload"];
    if (!bridge::is_valid_event_name(name)) return;
    if (!nlohmann::json::accept(payload)) return;
    hooks->on_emit(std::move(name), std::move(payload));
  } else if (kind == "drag") {
    hooks->on_drag();
  } else if (kind == "keys-handled") {
    if (!message.contains("id") || !message["id"].is_number_unsigned() || !hooks->on_keys_handled) return;
    auto id = message["id"].get<std::uint64_t>();
    if (id > UINT32_MAX) return;
    hooks->on_keys_handled(static_cast<std::uint32_t>(id));
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The navigation policy cannot tell the window from a frame; here the window's own document
    // is known, and it only ever comes from the app origin.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (webkit_response_policy_decision_is_main_frame_main_resource(response) && !(uri && is_app_page(uri))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && is_app_download(uri)) {
    // The page's own saved files (an object URL behind a download link): WebKit stores them in the
    // user's download folder under the suggested name.
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  const auto* frame_origin = static_cast<const std::string*>(data);
  Navigation verdict = decide_navigation(uri ? uri : "", webkit_navigation_action_is_user_gesture(action), *frame_origin);
  if ((verdict == Navigation::load || verdict == Navigation::load_in_frame) &&
      type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (verdict == Navigation::open_in_browser) {
    // The user's default handler for the address, started directly rather than through a shell.
    GErrorSlot error;
    GObjectPtr<GAppLaunchContext> launch{launch_context_for_other_programs()};
    if (!g_app_info_launch_default_for_uri(uri, launch.get(), error.out())) {
      g_printerr("mirelle: cannot open %s: %s\n", uri, error.message("no handler"));
    }
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// The address is null before the first load, which counts as no app page. Both directions of the
// bridge depend on this check.
bool shows_app_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr && is_app_page(uri);
}

WebKitWebView* create_web_view(WebKitWebContext* context, WebKitWebView* related, const Env& env, bool transparent,
                               ViewHooks hooks) {
  GObjectPtr<WebKitUserContentManager> owned_manager{webkit_user_content_manager_new()};
  WebKitUserContentManager* manager = owned_manager.get();
  const std::string captcha_script = captcha_script_url(env);
  add_script(manager, config_script(service_url(env), captcha_script), nullptr, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
  // Read once: every view of the shell gets the same two scripts.
  static const std::string page_bridge = page_bridge_script();
  static const std::string world_relay = world_relay_script();
  add_script(manager, page_bridge, nullptr, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
  add_script(manager, world_relay, kBridgeWorld, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
  // Test-only: end-to-end tests drive the pages through a script of their own. Off unless the
  // variable names a file.
  auto test_script = env("ZORV_TEST_PAGE_SCRIPT");
  bool under_test = test_script && !test_script->empty();
  if (under_test) add_script(manager, read_file(*test_script), nullptr, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);

  GObjectPtr<WebKitSettings> owned_settings{webkit_settings_new()};
  WebKitSettings* settings = owned_settings.get();
  // Under test the pages' console goes to the shell's output, where a failing test shows it.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, under_test);
  webkit_settings_set_hardware_acceleration_policy(settings, acceleration_policy(env));
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  // A related view joins the first view's web process: one web process for both pages.
  WebKitWebView* view =
      related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                             manager, "settings", settings, nullptr))
              : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                             manager, "settings", settings, nullptr));
  g_object_set_data_full(G_OBJECT(view), kViewHooksKey, new ViewHooks(std::move(hooks)),
                         [](gpointer data) { delete static_cast<ViewHooks*>(data); });

  // The manager may outlive the view it reports to: the handler goes with the view.
  g_signal_connect_object(manager, (std::string("script-message-received::") + kMessageHandler).c_str(),
                          G_CALLBACK(on_script_message), view, GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kMessageHandler, kBridgeWorld);
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), new std::string(web_origin(captcha_script)),
                        [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));

  if (transparent) {
    GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  return view;
}

void deliver_event(WebKitWebView* view, std::string_view name, std::string_view payload_json,
                   std::optional<std::int64_t> after_keys) {
  if (!shows_app_page(view)) return;
  std::string script = delivery_script(name, payload_json, after_keys);
  // Runs asynchronously in the web process with no callback, so returning from here does not mean
  // that the page has the event, and a script error goes unnoticed.
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), kBridgeWorld, nullptr,
                                      nullptr, nullptr, nullptr);
}

void request_keys_handled(WebKitWebView* view, std::uint32_t id, std::int64_t after_keys) {
  if (!shows_app_page(view)) return;
  std::string script = keys_handled_script(id, after_keys);
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), kBridgeWorld, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace mirelle::gtk
