/*
 * Keeps one process-wide function pointer and calls it anew for each profile asked for.
 */
#include "presentation/ScreenProfile.h"

namespace pw {
namespace {
PresentationProfile::Source gSource = nullptr;
}  // namespace

ScreenProfile PresentationProfile::Current() { return gSource ? gSource() : ScreenProfile{}; }

void PresentationProfile::SetSource(Source source) { gSource = source; }

}  // namespace pw
