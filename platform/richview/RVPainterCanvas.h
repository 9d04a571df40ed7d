// A canvas that draws with a painter of Qt's own painting (a viewport's
// paint event, a printer's page).
#pragma once

#include <QPainter>
#include <QPoint>
#include <QRegion>
#include <QSize>

#include "platform/vcl/Graphics.h"
#include "platform/vcl/Private.h"

class TPainterCanvas {
public:
  TPainterCanvas(QPainter& P, QSize Size) {
    FCanvas.Impl()->Bound = vcl::Surface{&P, QPoint(0, 0), Size, QRegion()};
    FCanvas.Impl()->HasBound = true;
  }
  ~TPainterCanvas() { FCanvas.Impl()->HasBound = false; }
  TCanvas* Canvas() { return &FCanvas; }

private:
  TCanvas FCanvas;
};
