/*
 * Defines the one shared ScreenState, whose sizes start at zero.
 */
#include "platform/screen.h"

ScreenState screen;
