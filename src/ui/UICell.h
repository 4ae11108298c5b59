// UICell: the view of one map cell, driven by named states ("lock",
// "select"…), with labels and images found by id.
//
// Created with the map's cells; initialises on its first Show. The state
// rules are those of LabeledStateHolder; unlike a window, a cell's Show is
// not a save point. Main thread.
#pragma once

#include "ui/LabeledStateHolder.h"

namespace ui {

class UICell : public LabeledStateHolder {
protected:
    [[nodiscard]] std::string_view EmptyEntrySuffix() const override { return kCellEmptyEntry; }
};

}  // namespace ui
