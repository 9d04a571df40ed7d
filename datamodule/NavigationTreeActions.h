// Binds the data module's acting handlers of the section folder trees to a
// tree's events, as each section window does for its folder tree: choosing,
// dragging (DragMode manual), renaming, the pointer and the keys.
#pragma once

#include "controls/vtree/VirtualTrees.h"

class Tdm;

void AssignNavigationTreeActions(Tdm& Dm, TVirtualStringTree& Tree);
