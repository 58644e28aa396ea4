// A group of models drawn, animated and shown together under one position and
// rotation; it places no object and has no body or shadow of its own.
#pragma once

#include <string>
#include <vector>

#include "scene/models.h"

struct ModelTransform : BaseModel {
    ModelTransform* parent = nullptr;  // enclosing transform while the file is read
    // File order; owned, and like every model never freed.
    std::vector<BaseModel*> children;

    ModelTransform() { visible = true; }

    // Rotates first, so `position` runs along the rotated axes (a Model does the
    // reverse).
    void draw() override;
    // The Models inside keep the centre and box size they were read with.
    void computeCentre() override {}
    // The children are not written.
    std::string toXml() override;
    // Children keep their own visibility and their bodies stay as they are.
    void setVisible(bool visibleNow) override { visible = visibleNow; }
};
