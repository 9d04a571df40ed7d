// The annotation markers' icons and the start-up of the document controls:
// the classes documents may contain, the text items' pointer hook and the
// link click mode it reads.
#include <algorithm>

#include "controls/ForceHyperText.h"
#include "controls/PlixRVAnnotate.h"
#include "controls/PlixRVE.h"
#include "datamodule/uDM.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"

namespace {

// One colour per icon number.
constexpr Cardinal IconColors[10] = {0xFFF2D33A, 0xFF4C9BE8, 0xFF62B85A, 0xFFE8625A, 0xFFB07CD8,
                                     0xFFF29B3A, 0xFF3AC2C2, 0xFFE07AB4, 0xFF9A9A9A, 0xFF8C6A4A};

Cardinal Darker(Cardinal ARGB) {
  const Cardinal r = ((ARGB >> 16) & 0xFF) * 3 / 5, g = ((ARGB >> 8) & 0xFF) * 3 / 5, b = (ARGB & 0xFF) * 3 / 5;
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// A note sheet of W x IconHeight pixels at the top of a W x H cell, with a
// darker edge; the open kind has its top-right corner folded and text lines
// on it. The rest of the cell is transparent.
void DrawNoteIcon(TPngImage& png, Integer W, Integer H, Integer IconHeight, Cardinal Color, bool Open) {
  png.SetSize(W, H);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) png.SetPixelARGB(x, y, 0);
  const Integer fold = Open ? std::max(2, W / 3) : 0;
  for (Integer y = 0; y < IconHeight; ++y)
    for (Integer x = 0; x < W; ++x) {
      Cardinal c = 0;
      const bool cut = Open && x >= W - fold && y < fold - (W - 1 - x);
      if (!cut) {
        const bool edge = x == 0 || y == 0 || x == W - 1 || y == IconHeight - 1 || (Open && x == W - fold + y);
        const bool line = Open && !edge && y >= fold + 1 && y % 2 == 1 && x >= 2 && x <= W - 3;
        c = edge || line ? Darker(Color) : Color;
      }
      png.SetPixelARGB(x, y, c);
    }
}

void FillList(TCustomImageList& List, Integer W, Integer H, Integer IconHeight) {
  List.SetSize(W, H);
  for (bool open : {false, true})
    for (Cardinal color : IconColors) {
      TPngImage cell;
      DrawNoteIcon(cell, W, H, IconHeight, color, open);
      List.AddImage(cell);
    }
}

}  // namespace

void Tdm::CreateAnnotationImages() {
  RegisterDocumentControls();
  ForceHyperTextInitialize();
  ForceHyperTextClickMode = &Settings.HyperlinkClickMode;
  auto* normal = new TImageList(this);
  normal->SetName("ImageListAnnotations");
  FillList(*normal, 10, 16, 15);
  auto* small = new TImageList(this);
  small->SetName("ImageListAnnotationsSmall");
  FillList(*small, 10, 10, 9);
  ImageListAnnotations = normal;
  ImageListAnnotationsSmall = small;
  TPlixRVAnnotate::SetImageLists(normal, small);
}

void Tdm::ReleaseAnnotationImages() {
  if (TPlixRVAnnotate::SharedImageList() == ImageListAnnotations) TPlixRVAnnotate::SetImageLists(nullptr, nullptr);
  if (ForceHyperTextClickMode == &Settings.HyperlinkClickMode) ForceHyperTextClickMode = nullptr;
}
