#include "scene/particles.h"

void drawParticles(World&, const CameraState&, int32_t) {}
