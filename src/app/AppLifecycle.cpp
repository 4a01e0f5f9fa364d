/*
 * Saves the device preferences on pause and on destruction, and skips the write when there are no
 * unsaved changes.
 */
#include "app/AppLifecycle.h"

#include "platform/device/Preferences.h"

namespace rl {

void AppLifecycle::savePending() {
  Preferences& prefs = Preferences::device();
  if (prefs.hasUnsavedChanges()) (void)prefs.save();  // save() logs its own failure
}

void AppLifecycle::onApplicationPause(bool paused) {
  if (paused) savePending();
}

void AppLifecycle::onDestroy() { savePending(); }

}  // namespace rl
