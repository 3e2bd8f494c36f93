// SPDX-License-Identifier: MIT
// How the game window puts the changed parts of the field on the screen: through Qt's painter on
// every platform, or straight through the X server where that is cheaper.
#pragma once

#include <QRegion>

#include "core/playfield.h"

class FieldView {
  public:
    virtual ~FieldView() = default;

    // Puts what lies within the changed rectangles on the screen now, as the field stands.
    virtual void ShowChanged(const Playfield& field, const QRegion& changed) = 0;
};
