#include "app/App.h"

namespace pw {
int RunApp(int, char**) { return 0; }
}  // namespace pw
