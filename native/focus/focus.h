#pragma once
// Focus memory: which application was in front before the Capture window took the keyboard,
// so that it can be activated again afterwards.

#include "app/app.h"

namespace mirelle::focus {

void remember(App& app);
// Makes `app_to_return_to` the application to return to, unless one is remembered already.
void remember_if_none(App& app, RunningApp app_to_return_to);
bool self_frontmost(App& app);
// Activates the remembered application, if any, and forgets it. Answers the application that was
// asked to take the keyboard and accepted; empty when nothing was activated.
std::optional<RunningApp> restore(App& app);

}  // namespace mirelle::focus
