// The simulated PC runs the DOS program: DOS's conventions, the same
// constants, so that the host tests see exactly what DOS users get. Its
// break flag is DOS's too: the machine enters break_handler on the thread
// that runs the program, as the processor does on the PC.
#include "platform/dos/conventions.h"
