/* A library needs a source of its own; this one checks the empty bundle. */
#include "nothing.h"
int nothing_is_empty(void) { return nothing_count == 0 && nothing_find("/") == 0; }
