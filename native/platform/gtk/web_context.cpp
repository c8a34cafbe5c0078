#include "platform/gtk/web_context.h"

#include <glob.h>
#include <malloc.h>

#include <cstdlib>

#include <string>

#include "app/config.h"
#include "diag/paths.h"
#include "platform/gtk/assets.h"
#include "platform/gtk/owned.h"

namespace mirelle::gtk {
namespace {

struct Setting {
  const char* name;
  const char* value;
  // The same setting for the shell's own allocator, which read its environment before `main`.
  int shell_mallopt = 0;
  bool set_here = false;
};

// JavaScriptCore's footprint mode: each collection is a full one, the heap grows by a fifth
// between collections instead of doubling, and freed memory goes back to the system sooner.
// Without it the garbage of each capture (the pulled list, the rewritten cache, the redraw) piled
// up for dozens of captures before a collection came, and stayed through idle time.
//
// The C allocator's thresholds fixed at their starting values: by default each large block freed
// raises them, so later large blocks are carved out of the heap and stay there when freed; fixed,
// such blocks are mapped apart and handed back when freed. The web process's heap at idle halves.
// The shell and the network process take the same.
Setting web_process_settings[] = {
    {"JSC_forceMiniVMMode", "1"},
    {"MALLOC_MMAP_THRESHOLD_", "131072", M_MMAP_THRESHOLD},
    {"MALLOC_TRIM_THRESHOLD_", "131072", M_TRIM_THRESHOLD},
};

void serve_app_request(WebKitURISchemeRequest* request, gpointer) {
  Owned<GUri, &g_uri_unref> uri{g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr)};
  std::optional<Asset> asset;
  if (uri && g_strcmp0(g_uri_get_host(uri.get()), "app") == 0) asset = load_asset(g_uri_get_path(uri.get()));
  if (!asset) {
    Owned<GError, &g_error_free> error{g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not in the bundle")};
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto* bytes = new std::string(std::move(asset->bytes));
  Owned<GBytes, &g_bytes_unref> body{g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, bytes)};
  GObjectPtr<GInputStream> stream{g_memory_input_stream_new_from_bytes(body.get())};
  GObjectPtr<WebKitURISchemeResponse> response{
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body.get())))};
  webkit_uri_scheme_response_set_content_type(response.get(), asset->mime.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

WebKitHardwareAccelerationPolicy acceleration_policy(const Env& env) {
  auto forced = env("ZORV_GPU");
  if (forced == "never") return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  if (forced == "always") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  if (forced == "on-demand") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
  glob_t found{};
  bool render_node = ::glob("/dev/dri/renderD*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
  globfree(&found);
  return render_node ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

void prepare_web_process_environment() {
  for (Setting& setting : web_process_settings) {
    if (g_getenv(setting.name) != nullptr) continue;
    g_setenv(setting.name, setting.value, TRUE);
    setting.set_here = true;
    if (setting.shell_mallopt != 0) mallopt(setting.shell_mallopt, std::atoi(setting.value));
  }
}

GAppLaunchContext* launch_context_for_other_programs() {
  GAppLaunchContext* context = g_app_launch_context_new();
  for (const Setting& setting : web_process_settings) {
    if (setting.set_here) g_app_launch_context_unsetenv(context, setting.name);
  }
  return context;
}

WebKitWebContext* create_web_context(const Env& env) {
  auto data = data_dir(env);
  auto cache = cache_dir(env);
  GObjectPtr<WebKitWebsiteDataManager> manager{
      data && cache ? webkit_website_data_manager_new("base-data-directory", data->c_str(), "base-cache-directory",
                                                      cache->c_str(), nullptr)
                    : webkit_website_data_manager_new_ephemeral()};
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager.get());
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_app_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  return context;
}

}  // namespace mirelle::gtk
