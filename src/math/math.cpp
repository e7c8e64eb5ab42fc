#include "math/math.h"
