/*
 * Always refuses automation; the shipped build links this definition.
 */
#include "shell/src/lib/app/automation.h"

bool pelmora::automationAllowed() { return false; }
