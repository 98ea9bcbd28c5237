#pragma once
// Paints one control of the platform with Qt. The standard controls (edits, combo boxes,
// buttons, check boxes, tabs ...) take the desktop style's look through QStyle and show the
// state the platform keeps; every control that paints itself (labels, panels, speed buttons,
// grids, the navigator and the module's own controls) paints through the platform canvas
// over QPainter. Classes that arrive later are drawn by the nearest class they derive from.
#include "platform/controls/Controls.h"

#include <QPainter>
#include <QRect>
#include <QWidget>
#include <vector>

class TPageControl;

/// What a painted control offers the mouse: where its tabs or its drop-down button are.
struct TPaintedParts {
    /// The tab rectangles of a page control, by tab index.
    std::vector<QRect> Tabs;
    /// The drop-down button of a combo box or a drop-down tool button.
    QRect DropDownButton;
};

/// The height of a page control's tab row.
int TabRowHeight(const TPageControl& pageControl);
/// Where a page control puts its sheets (in its client coordinates).
QRect PageDisplayRect(const TPageControl& pageControl);

/// Paints `control` on `painter`, which paints on `widget` (the style's target); `focused`
/// when the control has the platform's focus.
void PaintControl(TControl& control, QPainter& painter, QWidget& widget, bool focused,
                  TPaintedParts& parts);
