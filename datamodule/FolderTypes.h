// The folder-type services of the data module: what a folder type
// (TFolderType, the FolderType of table Folders) stands for, which section
// it belongs to, its image, caption and default tree style, and the small
// operations on folder records that many windows share. The operations are
// Tdm's (FolderTypes.cpp); the maps are plain functions, which the data
// module's operations call.
#pragma once

#include "platform/rtl/Types.h"

// The top type of the section a folder type belongs to; 0 for 0, -1 for a
// code of no section.
Integer TopFolderTypeOf(Integer FolderType);
// The folder type's image in the folder image list ImageListFolders; -1 for
// a type without one.
Integer FolderTypeImageIndexOf(Integer FolderType);
// The caption of a folder type, singular or plural; "Item" or "Items" for a
// type without one.
WideString FolderTypeCaptionOf(Integer FolderType, bool Plural);
// The index (1 to 71) of the folder type's default tree style; 0 for any
// type without one.
Integer DefTreeStyleIndexOf(Integer FolderType);

// The image index that marks a folder with its own icon in its
// customfoldericon blob.
inline constexpr Integer CustomFolderIconImageIndex = 61;
