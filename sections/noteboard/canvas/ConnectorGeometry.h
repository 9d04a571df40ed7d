// Where a noteboard connector starts and ends, the route it takes and the
// shapes of its end decorations, as plain data in integer pixels. Nothing
// here draws: the board paints these shapes and the tests compare them.
//
// Sides: 0 Top, 1 Bottom, 2 Left, 3 Right; Top and Bottom are the vertical
// sides. "div" in the rules below is C++'s integer division, which truncates
// toward zero as the stored geometry has always done.
#pragma once

#include <vector>

#include "platform/vcl/VclTypes.h"

constexpr Integer csTop = 0, csBottom = 1, csLeft = 2, csRight = 3;

inline bool IsConnectorSide(Integer Side) { return Side >= csTop && Side <= csRight; }
inline bool IsVerticalSide(Integer Side) { return Side == csTop || Side == csBottom; }

// How far an anchor lies outside a block's edge because of its border: the
// width byte plus the offset byte of the packed BorderWidth, whether or not
// the border is shown (the style byte and the top byte do not count).
Integer BorderClearance(Integer BorderWidth);

// The anchor of Block's Side at Distance pixels outside its edge, on the
// middle of that edge (Width div 2, Height div 2).
TPoint ConnectorSidePoint(const TRect& Block, Integer Side, Integer Distance);

// What the anchor choice needs of one connector and its two blocks.
struct TConnectorEnds {
  TRect Source, Target;
  Integer SourceBorderWidth = 0, TargetBorderWidth = 0;
  Integer FromHeadSize = 0, FromTailSize = 0;
  Integer ToHeadSize = 0, ToTailSize = 0;
  bool StaticFrom = false, StaticTo = false;
  // The fixed sides; read only when the end is static.
  Integer FromSide = 0, ToSide = 0;
};

// The sides a connector is drawn from and to and their points, in board
// coordinates. A fixed side outside 0..3 (a damaged row) is treated as
// automatic here; the caller keeps the stored value.
struct TConnectorGeometry {
  Integer FromSide = 0, ToSide = 0;
  TPoint FromPoint, ToPoint;
  bool operator==(const TConnectorGeometry&) const = default;
};

// The anchor choice: of the 16 pairs of candidate points (source side Top,
// Bottom, Left, Right, and within each the target sides in that order), the
// one with the smallest distance rounded to an integer; on equal distances
// the earlier pair.
TConnectorGeometry ChooseConnectorAnchors(const TConnectorEnds& Ends);

// One route in view coordinates.
enum class TConnectorPathKind {
  None,      // nothing to stroke
  Polyline,  // straight segments through Points
  Bezier,    // a cubic path of 1 + 3n points
  Rounded,   // the polyline Points with its corners rounded by Radius
};

struct TConnectorPath {
  TConnectorPathKind Kind = TConnectorPathKind::None;
  std::vector<TPoint> Points;
  Integer Radius = 0;
  bool Closed = false;
  bool Filled = false;
  bool operator==(const TConnectorPath&) const = default;
};

// The route of ConnectorType (0 Line, 1 none, 2 Curve, 3 Swoosh, 4 Dart,
// 5 Rounded, 6 Square; any other type has none) from P1 on side S1 to P2 on
// side S2. FromHeadSize is the width unit of the Swoosh and the Dart.
TConnectorPath ConnectorRoute(Integer ConnectorType, TPoint P1, Integer S1, TPoint P2, Integer S2,
                              Integer FromHeadSize);

// The route's corner points, unsmoothed (what the connect preview draws for
// the Rounded type); the route itself for the others.
TConnectorPath ConnectorPreviewRoute(const TConnectorPath& Route);

// One end decoration.
enum class TArrowHeadKind { None, Arrow, Circle, Square };

struct TArrowHeadShape {
  TArrowHeadKind Kind = TArrowHeadKind::None;
  // Arrow: the triangle Base1, Tip, Base2 and the tail segment.
  TPoint Base1, Base2, Tip, TailFrom, TailTo;
  // Circle (radius) and Square (half side).
  TPoint Center;
  Integer HalfSize = 0;
  bool operator==(const TArrowHeadShape&) const = default;
};

// The decoration of HeadType (0 None, 1 Arrow, 2 Circle, 3 Square; others
// none) at End, the connector's point on Side. An arrow at the source end
// points away from the source; at the target end it points at the target.
TArrowHeadShape ArrowHeadShape(Integer HeadType, bool AtTarget, TPoint End, Integer Side, Integer Size,
                               Integer TailSize);
