#pragma once
// The one persistent web context both pages share, serving the embedded bundle under the app
// scheme.

#include <webkit2/webkit2.h>

#include "diag/env.h"

namespace mirelle::gtk {

WebKitWebContext* create_web_context(const Env& env);

// Software GL is what makes web processes heavy on machines without a GPU; use acceleration only
// where a render node exists. MIRELLE_GPU=never|on-demand|always overrides (for measurements).
WebKitHardwareAccelerationPolicy acceleration_policy(const Env& env);

}  // namespace mirelle::gtk
