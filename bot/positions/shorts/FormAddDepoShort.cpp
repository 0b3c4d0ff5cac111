/*
 * Defines the one program-wide instance that the header only declares.
 */
#include "positions/shorts/FormAddDepoShort.h"

FormAddDepoShortState FormAddDepoShort;
