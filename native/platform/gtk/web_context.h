#pragma once
// The one persistent web context both pages share, serving the embedded bundle under the app
// scheme.

#include <webkit2/webkit2.h>

#include "diag/env.h"

namespace mirelle::gtk {

WebKitWebContext* create_web_context(const Env& env);

// Sets what the web processes need in their environment, which they inherit from the shell; a
// value already set wins (for measurements). The allocator's settings apply to the shell too.
// Call before any thread starts.
void prepare_web_process_environment();

// A launch context for the user's own programs (the browser a link opens in), without what was
// set above for the web processes alone. The caller unrefs it.
GAppLaunchContext* launch_context_for_other_programs();

// Software GL is what makes web processes heavy on machines without a GPU; use acceleration only
// where a render node exists. ZORV_GPU=never|on-demand|always overrides (for measurements).
WebKitHardwareAccelerationPolicy acceleration_policy(const Env& env);

}  // namespace mirelle::gtk
