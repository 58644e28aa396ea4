// The records of a loaded movie. Lists own their records, in file order.
#pragma once

#include <vector>

struct Sequence {
    float duration = 0.0f;  // seconds
};

struct Movie {
    std::vector<Sequence*> sequences;  // played end to end in this order
};
