/*
 * Defines the global FormAddDepoShort object, which lives for the whole program.
 */
#include "positions/FormAddDepoShort.h"

FormAddDepoShortState FormAddDepoShort;
