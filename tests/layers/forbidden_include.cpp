// Built against one layer's include paths with an include that layer may not see: it must not
// build. FORBIDDEN names the header.
#include FORBIDDEN
