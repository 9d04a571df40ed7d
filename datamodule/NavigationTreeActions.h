// Binds the data module's acting handlers of the section folder trees to a
// tree's events, as each section window does for its folder tree: choosing,
// dragging (DragMode manual), renaming, the pointer and the keys.
#pragma once

#include "controls/vtree/VirtualTrees.h"

class Tdm;

void AssignNavigationTreeActions(Tdm& Dm, TVirtualStringTree& Tree);

// A section window's folder tree whole: the data module's handlers that
// fill, draw, sort and edit its nodes (children, texts, colours, images,
// order, collapsing, cell backgrounds, renaming), then the acting ones above.
void AssignNavigationTreeHandlers(Tdm& Dm, TVirtualStringTree& Tree);
