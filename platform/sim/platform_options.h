// The command line on the simulated PC is the DOS program's own: the same
// constants, so that the host tests see exactly what DOS users get.
#include "../dos/platform_options.h"
