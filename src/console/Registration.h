// The console module's registration: adds CustomMobileConsole to the
// template builder, and builds the console screen ("developerConsole") once
// the window registry is ready. Called by the shell's wiring.
#pragma once

#include "ui/TemplateBuilder.h"

namespace console {

void RegisterBehaviours(ui::TemplateBuilder& builder);
// Builds the console screen (its object starts the console); answers
// whether it exists. Errors are logged.
bool CreateDeveloperConsole();

}  // namespace console
