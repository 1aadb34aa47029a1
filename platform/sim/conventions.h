// The simulated PC runs the DOS program: DOS's conventions, the same
// constants, so that the host tests see exactly what DOS users get.
#include "../dos/conventions.h"
