#pragma once
// The document screens' tool-bar images (ImageList1): add, query, edit, delete, print, first,
// prior, next, last, refresh, save, cancel, flow, copy and calculator at the indexes the form files
// name. They live in the module itself, so the tool bar never depends on a file.
#include "platform/graphics/ImgList.h"

/// The image indexes the tool bars use.
enum TToolImage {
    tiAdd = 0,
    tiQuery = 1,
    tiEdit = 2,
    tiDelete = 3,
    tiPrint = 4,
    tiFirst = 5,
    tiPrior = 6,
    tiNext = 7,
    tiLast = 8,
    tiRefresh = 9,
    tiSave = 10,
    tiCancel = 11,
    tiFlow = 15,
    tiCopy = 20,
    tiCalc = 21,
};

/// Fills the list (16 x 16) with the tool-bar images; an index no button uses is left blank.
void LoadToolImages(TCustomImageList& images);
