// A list's columns kept in the settings store, as values of the open key
// named after Prefix: the sort (".Header.SortColumn", and
// ".Header.SortDirection", 1 for descending) and, per column numbered from
// 0, its width, place and visibility (".ListViewColWid.", ".ListViewColPos."
// and ".ListViewColVis."). The lists keep their designed column order, so
// the place written is the column's number and is not read back. A missing
// value leaves the list as it is; a stored sort column the list does not
// have is ignored.
#pragma once

#include "platform/rtl/Types.h"

class TplixRegistry;
class TVirtualStringTree;

void LoadListColumns(TplixRegistry& Settings, TVirtualStringTree& Tree, const AnsiString& Prefix);
void SaveListColumns(TplixRegistry& Settings, TVirtualStringTree& Tree, const AnsiString& Prefix);
