#pragma once
// The log-in entry of the reminder, kept true to the preference.

namespace tolvik {

// At start: when the user turned the reminder on and its log-in entry is gone (an uninstall and a
// reinstall removed the Run value, say), it is written again; when that fails, the preference turns
// off, so the settings switch shows what is really there.
void restoreLoginStart();

}  // namespace tolvik
