// The terrain and the models drawn with stencil shadows from the one light: a dimmed
// pass, the models' shadow volumes counted into the stencil buffer, and a lit pass
// where no volume covers the surface.
#pragma once

#include <vector>

#include "player/terrain.h"

struct BaseModel;

// The ground of the movie; start-up loads it before the first frame.

// Draws `terrain` and the top-level models of `movie` (none when it is null) twice,
// with the volumes of the shadow-casting models in between. Expects the modelview
// matrix mode with the camera's view loaded, and `inverseModelview` of that view.
// Every GL attribute it changes is restored; the stencil buffer's contents are not.
void drawShadowedScene();

// The models in list order; one without an object is reported on stdout instead.
void drawModels(const std::vector<BaseModel*>& models);

// Shadow volumes of the visible models, with `inverseModelview`; a hidden transform
// hides the volumes of everything inside it.
void drawModelShadowVolumes(const std::vector<BaseModel*>& models);
