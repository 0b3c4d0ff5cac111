/*
 * Holds the program-wide watched status texts and the out-of-line WatchListener destructor.
 */
#include "services/MainStatus.h"

WatchListener::~WatchListener() = default;

Watched<MainStatusTexts> MainStatus;
