/*
 * Defines the shared main status texts and the listener's out-of-line destructor.
 */
#include "services/views/MainStatus.h"

WatchListener::~WatchListener() = default;

Watched<MainStatusTexts> MainStatus;
