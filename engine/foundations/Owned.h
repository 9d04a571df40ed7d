// An owned object whose class comes with a later layer: whoever hands it over
// gives the routine that frees it, so that the owner needs no definition of
// the class.
#pragma once

#include <memory>

template <class T>
using TZDROwned = std::unique_ptr<T, void (*)(T*)>;
