// Key-frame animation: each Animation of the playing sequence moves one model from
// its position and rotation keys, or along a B-spline through its position keys, and
// gives a physics-based Model's body its force keys.
#pragma once

#include <vector>

struct Animation;

// Every animation in list order, at the sequence's local time t (wrapped into the
// key range first when the animation loops).
void evaluateAnimations(const std::vector<Animation*>& animations, float t);

// The model's position on the B-spline through the position keys, strictly between
// the first and the last key's time. The spline is built at the first such call and
// kept; a key at (-100, -100, -100) stands for the model's position at that call.
void evaluateSplinePath(Animation& animation, float t);

// Position between the latest key at or before t and the earliest after it; rotation
// between the latest key strictly before t and the earliest strictly after it. Keys
// that do not bracket t leave the model as it is.
void evaluateKeyFrames(const Animation& animation, float t);

// The latest force key at or before t acts on the Model's body, once per run. A
// missing model prints its error line instead, every time.
void applyForceKeys(Animation& animation, float t);
