#pragma once

namespace pelmora {

// Whether the web context lets a WebDriver session steer the window. Defined once per executable:
// false in the shipped `pelmora`, true only in the test build `pelmora_automation`.
bool automationAllowed();

}  // namespace pelmora
