#pragma once
// Focus memory: which application was in front before the Capture window took the keyboard,
// so that it can be activated again afterwards.

#include "app/app.h"

namespace mirelle::focus {

void remember(App& app);
bool self_frontmost(App& app);
void restore(App& app);

}  // namespace mirelle::focus
