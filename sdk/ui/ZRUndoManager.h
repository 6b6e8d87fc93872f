// ZRUndoManager: the undo manager of the browse window and its functions; the
// platform's undo stacks under the name the functions know.
#pragma once

#include "platform/ui/UndoManager.h"

class ZRUndoManager : public pf::UndoManager {
public:
    std::string className() const override { return "ZRUndoManager"; }
};
