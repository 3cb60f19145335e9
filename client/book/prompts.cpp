/*
 * Keeps the installed prompt implementation in one file-level pointer, not owned.
 */
#include "prompts.h"

namespace {
TDesktopPrompts* installedPrompts = nullptr;
}

TDesktopPrompts* DesktopPrompts() {
  return installedPrompts;
}

void InstallDesktopPrompts(TDesktopPrompts* prompts) {
  installedPrompts = prompts;
}
