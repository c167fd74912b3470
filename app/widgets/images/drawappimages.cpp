// Paints the program's images into a folder, one PNG per name of appimagenames.h. Run by
// the build; the pictures are simple flat shapes in one palette, so that they read the
// same on every tab and in every list.
//
//     drawappimages OUTPUT-FOLDER

#include "app/widgets/appimagenames.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

// The palette shared by the drawings. Lighter and darker shades are derived from these where they
// are used, so changing a value here recolours each picture built on it.
const QColor kInk(0x37, 0x47, 0x4f);
const QColor kBlue(0x1e, 0x88, 0xe5);
const QColor kGreen(0x43, 0xa0, 0x47);
const QColor kRed(0xe5, 0x39, 0x35);
const QColor kYellow(0xfd, 0xd8, 0x35);
const QColor kGrey(0x9e, 0x9e, 0x9e);
const QColor kPaper(0xfa, 0xfa, 0xfa);
const QColor kOrange(0xfb, 0x8c, 0x00);

// Everything is drawn on a 24 x 24 grid and scaled to the image's size.
constexpr double kGrid = 24.0;

using Draw = std::function<void(QPainter&)>;

// The size is both width and height in pixels. The drawing itself works in grid units, so one
// function can serve several sizes.
struct Image {
    int size;
    Draw draw;
};

// The width is in grid units and scales with the image: 1.6 becomes about 1.1 pixels in a 16-pixel
// image. The round caps also decide how single points and open line ends look.
QPen Line(const QColor& c, double w = 1.6)
{
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The edge is centred on the outline, so the disc reaches 0.6 beyond its radius. It leaves its own
// pen and brush on the painter; callers set theirs again before they draw something else.
void Disc(QPainter& p, QPointF centre, double r, const QColor& fill, const QColor& edge = kInk)
{
    p.setPen(Line(edge, 1.2));
    p.setBrush(fill);
    p.drawEllipse(centre, r, r);
}

void Led(QPainter& p, const QColor& colour)
{
    // The glow is centred up and to the left of the disc, which makes the light seem to fall from
    // there. Beyond its radius of 10 the gradient keeps its last colour, so the far rim is plain.
    QRadialGradient glow(QPointF(10, 9), 10);
    glow.setColorAt(0, colour.lighter(160));
    glow.setColorAt(1, colour);
    p.setPen(Line(kInk, 1.4));
    p.setBrush(glow);
    p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
}

void Check(QPainter& p, const QColor& colour)
{
    p.setPen(Line(kInk, 1.2));
    // A fully transparent colour stands for the unticked box. It is replaced by the paper colour,
    // as filling with it would leave the box see-through, and the tick is left out.
    p.setBrush(colour.alpha() == 0 ? kPaper : colour);
    p.drawRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
    if (colour.alpha() != 0) {
        p.setPen(Line(Qt::white, 2.6));
        p.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 8)}));
    }
}

// A page with a folded corner.
void Page(QPainter& p, const QColor& fill = kPaper)
{
    QPainterPath page;
    page.moveTo(5, 2);
    page.lineTo(15, 2);
    page.lineTo(20, 7);
    page.lineTo(20, 22);
    page.lineTo(5, 22);
    page.closeSubpath();
    p.setPen(Line(kInk, 1.3));
    p.setBrush(fill);
    p.drawPath(page);
    // These two lines close the fold's triangle against the slanted corner of the outline. A
    // polyline is never filled, so the brush set above does not matter here.
    p.drawPolyline(QPolygonF({QPointF(15, 2), QPointF(15, 7), QPointF(20, 7)}));
}

void Folder(QPainter& p, const QColor& fill)
{
    QPainterPath f;
    // The raised tab is on the left: the top edge runs at y = 6 as far as x = 9, then slopes down
    // to y = 8 at x = 11.
    f.moveTo(2, 6);
    f.lineTo(9, 6);
    f.lineTo(11, 8);
    f.lineTo(22, 8);
    f.lineTo(22, 20);
    f.lineTo(2, 20);
    f.closeSubpath();
    p.setPen(Line(kInk, 1.3));
    p.setBrush(fill);
    p.drawPath(f);
}

// A small badge in the lower right corner: plus, minus or cross.
void Badge(QPainter& p, char kind, const QColor& colour)
{
    // The disc covers whatever lies beneath it, so the badge has to be drawn after the main
    // picture. With its edge it reaches 17.5 + 5.5 + 0.6 = 23.6, just inside the grid.
    Disc(p, QPointF(17.5, 17.5), 5.5, colour, colour.darker(130));
    p.setPen(Line(Qt::white, 2));
    // Plus and minus share the horizontal bar, and plus adds the upright one. Another character
    // would leave a bare disc.
    if (kind == '+' || kind == '-')
        p.drawLine(QPointF(15, 17.5), QPointF(20, 17.5));
    if (kind == '+')
        p.drawLine(QPointF(17.5, 15), QPointF(17.5, 20));
    if (kind == 'x') {
        p.drawLine(QPointF(15.5, 15.5), QPointF(19.5, 19.5));
        p.drawLine(QPointF(19.5, 15.5), QPointF(15.5, 19.5));
    }
}

// A radio: a box with an antenna.
void Radio(QPainter& p, const QColor& body)
{
    // The antenna comes first, so that the box drawn after it covers the rounded foot.
    p.setPen(Line(kInk, 1.4));
    p.drawLine(QPointF(15, 9), QPointF(18, 2));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(3, 9, 17, 11), 2, 2);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 14.5), 2, 2);
    p.drawLine(QPointF(12, 13), QPointF(17, 13));
    p.drawLine(QPointF(12, 16), QPointF(17, 16));
}

void Database(QPainter& p, const QColor& fill)
{
    p.setPen(Line(kInk, 1.3));
    p.setBrush(fill);
    QPainterPath body;
    // The outline goes down the left side, round the lower half of the ellipse and up the right
    // side. It stays open at the top: filling closes it without drawing a line there, and the full
    // ellipse drawn next becomes the lid.
    body.moveTo(3, 5);
    body.lineTo(3, 17);
    body.arcTo(QRectF(3, 14, 14, 6), 180, 180);
    body.lineTo(17, 5);
    p.drawPath(body);
    p.drawEllipse(QRectF(3, 2, 14, 6));
    p.setBrush(Qt::NoBrush);
    // drawArc counts in sixteenths of a degree, hence the factor 16, while arcTo above takes whole
    // degrees. Both draw the lower half, from 180 degrees counterclockwise through the bottom.
    p.drawArc(QRectF(3, 8, 14, 6), 180 * 16, 180 * 16);
}

// An arrow: up (toward the radio) or down.
void Arrow(QPainter& p, bool up, const QColor& colour, QPointF at = QPointF(12, 12), double scale = 1.0)
{
    // In the painter's coordinates y grows downwards, so with s = 1 the tip lies at y = 7, below
    // the centre; s = -1 mirrors the shape and puts it at -7.
    const double s = up ? -1 : 1;
    QPolygonF a({QPointF(-3, -7 * s), QPointF(3, -7 * s), QPointF(3, 0), QPointF(7, 0), QPointF(0, 7 * s),
                 QPointF(-7, 0), QPointF(-3, 0)});
    // Scaling comes before the move, so the arrow stays centred on the given point. At (18, 15)
    // with scale 0.7 it spans 13.1 to 22.9 across and 10.1 to 19.9 down.
    for (QPointF& pt : a)
        pt = at + pt * scale;
    p.setPen(Line(colour.darker(140), 1.2));
    p.setBrush(colour);
    p.drawPolygon(a);
}

void Upload(QPainter& p, const QColor& colour, bool pressed = false)
{
    p.setPen(Line(kInk, 1.3));
    p.setBrush(pressed ? kGrey.lighter(130) : kPaper);
    p.drawRoundedRect(QRectF(2, 15, 20, 6), 1.5, 1.5);
    // Drawn after the tray because its foot, at 9 + 7 * 0.95 = 15.65, overlaps the tray's top edge
    // at 15.
    Arrow(p, true, colour, QPointF(12, 9), 0.95);
}

void Gear(QPainter& p)
{
    QPainterPath gear;
    const int teeth = 8;
    // Even steps give the tops of the teeth at radius 10.5, odd steps the gaps at radius 8. Steps
    // are about 0.393 radians apart and each flat spans 0.4, so the sides of the teeth run almost
    // straight towards the centre.
    for (int i = 0; i < teeth * 2; ++i) {
        const double a = i * M_PI / teeth;
        const double r = (i % 2 == 0) ? 10.5 : 8;
        const QPointF pt(12 + r * std::cos(a - 0.2), 12 + r * std::sin(a - 0.2));
        const QPointF pt2(12 + r * std::cos(a + 0.2), 12 + r * std::sin(a + 0.2));
        if (i == 0)
            gear.moveTo(pt);
        else
            gear.lineTo(pt);
        gear.lineTo(pt2);
    }
    gear.closeSubpath();
    // The path uses the odd-even fill rule by default, so this inner circle becomes a hole through
    // which the background shows.
    gear.addEllipse(QPointF(12, 12), 3.5, 3.5);
    p.setPen(Line(kInk, 1.2));
    p.setBrush(kGrey.lighter(115));
    p.drawPath(gear);
}

void Terminal(QPainter& p)
{
    p.setPen(Line(kInk, 1.3));
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(2, 4, 20, 16), 2, 2);
    p.setPen(Line(kGreen.lighter(130), 1.8));
    // A prompt sign, with the input line beside it.
    p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(9, 12), QPointF(6, 15)}));
    p.drawLine(QPointF(11, 15), QPointF(17, 15));
}

void Code(QPainter& p)
{
    p.setPen(Line(kBlue, 2));
    p.drawPolyline(QPolygonF({QPointF(8, 6), QPointF(3, 12), QPointF(8, 18)}));
    p.drawPolyline(QPolygonF({QPointF(16, 6), QPointF(21, 12), QPointF(16, 18)}));
    p.setPen(Line(kInk, 1.8));
    p.drawLine(QPointF(13.5, 5), QPointF(10.5, 19));
}

void Grid(QPainter& p)
{
    p.setPen(Line(kInk, 1.2));
    p.setBrush(kPaper);
    p.drawRect(QRectF(3, 3, 18, 18));
    // The cells are 6 units wide, so the inner lines lie at 9 and 15.
    for (int i = 1; i < 3; ++i) {
        p.drawLine(QPointF(3 + 6 * i, 3), QPointF(3 + 6 * i, 21));
        p.drawLine(QPointF(3, 3 + 6 * i), QPointF(21, 3 + 6 * i));
    }
    p.setBrush(kBlue);
    p.setPen(Qt::NoPen);
    // The three filled squares lie on the rising diagonal. Each is set 0.6 inside its cell: the
    // middle cell starts at 9, its square at 9.6, and the square ends at 14.4.
    p.drawRect(QRectF(9.6, 9.6, 4.8, 4.8));
    p.drawRect(QRectF(3.6, 15.6, 4.8, 4.8));
    p.drawRect(QRectF(15.6, 3.6, 4.8, 4.8));
}

void RefreshArrows(QPainter& p, const QColor& colour)
{
    p.setPen(Line(colour, 2.2));
    p.setBrush(Qt::NoBrush);
    // The arcs run from 30 to 180 and from 210 to 360 degrees, which leaves two gaps of 30
    // degrees.
    p.drawArc(QRectF(5, 5, 14, 14), 30 * 16, 150 * 16);
    p.drawArc(QRectF(5, 5, 14, 14), 210 * 16, 150 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The heads sit at the 30 and 210 degree ends. The second is the first turned half round the
    // centre (12, 12), so (18, 4) becomes (6, 20); move both together to keep the symmetry.
    p.drawPolygon(QPolygonF({QPointF(18, 4), QPointF(20.5, 10), QPointF(14, 9)}));
    p.drawPolygon(QPolygonF({QPointF(6, 20), QPointF(3.5, 14), QPointF(10, 15)}));
}

void Compile(QPainter& p, bool pressed)
{
    Page(p, pressed ? kGrey.lighter(130) : kPaper);
    p.setPen(Line(kGreen, 2.4));
    p.drawPolyline(QPolygonF({QPointF(8, 14), QPointF(11, 17), QPointF(17, 10)}));
}

// The program's mark: a hexagon holding three linked nodes of a mesh.
void Logo(QPainter& p)
{
    QPolygonF hex;
    for (int i = 0; i < 6; ++i) {
        // The corners start at 30 degrees, which puts one at (12, 23) and one at (12, 1), so the
        // hexagon stands on a point.
        const double a = M_PI / 6 + i * M_PI / 3;
        hex << QPointF(12 + 11 * std::cos(a), 12 + 11 * std::sin(a));
    }
    p.setPen(Line(kBlue.darker(130), 1.2));
    p.setBrush(kBlue);
    p.drawPolygon(hex);
    const QPointF a(12, 6.5), b(7, 15.5), c(17, 15.5);
    p.setPen(Line(Qt::white, 1.6));
    p.drawLine(a, b);
    p.drawLine(b, c);
    p.drawLine(c, a);
    // The nodes are drawn over the links and hide where the lines meet.
    for (QPointF n : {a, b, c})
        Disc(p, n, 2.4, Qt::white, Qt::white);
}

void Transfer(QPainter& p, bool needed)
{
    p.setPen(Line(kInk, 1.2));
    p.setBrush(kPaper);
    p.drawRoundedRect(QRectF(2, 5, 7, 14), 1.5, 1.5);
    p.drawRoundedRect(QRectF(15, 5, 7, 14), 1.5, 1.5);
    // Only the arrow's colour differs between the two states.
    const QColor c = needed ? kOrange : kGrey;
    p.setPen(Line(c, 2));
    p.drawLine(QPointF(9.5, 12), QPointF(13, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({QPointF(12, 9), QPointF(15, 12), QPointF(12, 15)}));
}

// Maps each image name to its size and drawing. Keys must match the names in kAppImageNames
// exactly, including case and underscores. A listed name without an entry stops the program, while
// an entry that is not listed is simply never drawn. Using a key twice keeps the later drawing
// without a warning.
std::map<std::string, Image> Images()
{
    std::map<std::string, Image> m;
    m["gear"] = {32, Gear};
    m["terminal"] = {32, Terminal};
    m["vm_code"] = {32, Code};
    m["korvagrid"] = {32, Grid};
    m["comp"] = {24, [](QPainter& p) {
                     p.setPen(Line(kInk, 1.3));
                     p.setBrush(kPaper);
                     p.drawRoundedRect(QRectF(2, 3, 20, 13), 1.5, 1.5);
                     p.setBrush(kBlue.lighter(150));
                     p.drawRect(QRectF(4.5, 5.5, 15, 8));
                     p.setBrush(kInk);
                     p.drawRect(QRectF(8, 18, 8, 3));
                 }};
    m["list_radio_add"] = {24, [](QPainter& p) { Radio(p, kBlue.lighter(150)); Badge(p, '+', kGreen); }};
    m["list_radio_delete"] = {24, [](QPainter& p) { Radio(p, kBlue.lighter(150)); Badge(p, 'x', kRed); }};
    m["list_radio_import_database"] = {24, [](QPainter& p) {
                                           Database(p, kBlue.lighter(160));
                                           Arrow(p, false, kGreen, QPointF(18, 15), 0.7);
                                       }};
    m["list_radio_export_database"] = {24, [](QPainter& p) {
                                           Database(p, kBlue.lighter(160));
                                           Arrow(p, true, kOrange, QPointF(18, 15), 0.7);
                                       }};
    m["list_radio_local"] = {16, [](QPainter& p) { Radio(p, kGrey.lighter(130)); }};
    m["list_radio_local_red"] = {16, [](QPainter& p) { Radio(p, kRed); }};
    m["list_radio_remote"] = {16, [](QPainter& p) {
                                  p.setPen(Line(kBlue, 1.8));
                                  p.setBrush(Qt::NoBrush);
                                  // Quarter circles round the dot at (6, 18), opening up and to
                                  // the right. The widest, with radius 12, reaches x = 18 and y =
                                  // 6.
                                  for (double r : {4.0, 8.0, 12.0})
                                      p.drawArc(QRectF(6 - r, 18 - r, 2 * r, 2 * r), 0, 90 * 16);
                                  Disc(p, QPointF(6, 18), 2.5, kBlue, kBlue);
                              }};
    m["list_radio_node"] = {16, [](QPainter& p) { Disc(p, QPointF(12, 12), 6.5, kGreen); }};
    m["list_radio_gateway"] = {16, [](QPainter& p) {
                                   p.setPen(Line(kInk, 1.6));
                                   // The spokes come first, so that the hub and the four outer
                                   // nodes cover their ends.
                                   for (QPointF n : {QPointF(4, 5), QPointF(20, 5), QPointF(4, 19), QPointF(20, 19)})
                                       p.drawLine(QPointF(12, 12), n);
                                   Disc(p, QPointF(12, 12), 6, kOrange);
                                   for (QPointF n : {QPointF(4, 5), QPointF(20, 5), QPointF(4, 19), QPointF(20, 19)})
                                       Disc(p, n, 2.5, kGreen);
                               }};
    m["vm_open_project"] = {24, [](QPainter& p) { Folder(p, kYellow); }};
    m["vm_add_project"] = {24, [](QPainter& p) { Folder(p, kYellow); Badge(p, '+', kGreen); }};
    m["vm_delete_project"] = {24, [](QPainter& p) { Folder(p, kYellow); Badge(p, 'x', kRed); }};
    // The disabled pictures repeat the shapes of the enabled ones in greys, so swapping them moves
    // nothing on the button.
    m["vm_delete_project_disable"] = {24, [](QPainter& p) { Folder(p, kGrey.lighter(140)); Badge(p, 'x', kGrey); }};
    m["vm_add_file"] = {24, [](QPainter& p) { Page(p); Badge(p, '+', kGreen); }};
    m["vm_delete_file"] = {24, [](QPainter& p) { Page(p); Badge(p, 'x', kRed); }};
    m["vm_delete_file_disable"] = {24, [](QPainter& p) { Page(p, kGrey.lighter(150)); Badge(p, 'x', kGrey); }};
    m["vm_erase_vm"] = {24, [](QPainter& p) {
                            p.setPen(Line(kInk, 1.3));
                            p.setBrush(kGrey.lighter(130));
                            p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
                            // Four pins above and four below, at x = 7, 10.3, 13.6 and 16.9; each
                            // ends at the edge of the chip.
                            for (int i = 0; i < 4; ++i) {
                                p.drawLine(QPointF(7 + 3.3 * i, 1.5), QPointF(7 + 3.3 * i, 4));
                                p.drawLine(QPointF(7 + 3.3 * i, 20), QPointF(7 + 3.3 * i, 22.5));
                            }
                            Badge(p, '-', kRed);
                        }};
    m["file"] = {24, [](QPainter& p) {
                     Page(p);
                     p.setPen(Line(kRed, 1.6));
                     for (double y : {11.0, 14.5, 18.0})
                         p.drawLine(QPointF(8, y), QPointF(17, y));
                 }};
    m["Refresh"] = {24, [](QPainter& p) { RefreshArrows(p, kBlue); }};
    m["_Refresh"] = {24, [](QPainter& p) { RefreshArrows(p, kGrey); }};
    m["WhiteLed"] = {16, [](QPainter& p) { Led(p, QColor(0xee, 0xee, 0xee)); }};
    m["GreenLed"] = {16, [](QPainter& p) { Led(p, kGreen); }};
    m["RedLed"] = {16, [](QPainter& p) { Led(p, kRed); }};
    m["YellowLed"] = {16, [](QPainter& p) { Led(p, kYellow); }};
    m["BlueLed"] = {16, [](QPainter& p) { Led(p, kBlue); }};
    m["Write"] = {24, [](QPainter& p) {
                      p.setPen(Line(kInk, 1.2));
                      p.setBrush(kYellow);
                      p.drawPolygon(QPolygonF({QPointF(5, 19), QPointF(6, 15), QPointF(17, 4), QPointF(20, 7),
                                               QPointF(9, 18)}));
                      // The red end lies over the top of the yellow body, sharing its corners (17,
                      // 4) and (20, 7).
                      p.setBrush(kRed);
                      p.drawPolygon(QPolygonF({QPointF(15, 6), QPointF(17, 4), QPointF(20, 7), QPointF(18, 9)}));
                      p.setPen(Line(kInk, 1.6));
                      p.drawLine(QPointF(4, 21.5), QPointF(20, 21.5));
                  }};
    m["UploadPressed"] = {24, [](QPainter& p) { Upload(p, kBlue, true); }};
    m["roundRed"] = {16, [](QPainter& p) { Disc(p, QPointF(12, 12), 8, kRed); }};
    m["check_blue"] = {16, [](QPainter& p) { Check(p, kBlue); }};
    m["check_red"] = {16, [](QPainter& p) { Check(p, kRed); }};
    m["check_green"] = {16, [](QPainter& p) { Check(p, kGreen); }};
    // The transparent colour makes Check draw the empty box.
    m["check_clear"] = {16, [](QPainter& p) { Check(p, Qt::transparent); }};
    m["UploadFailed"] = {24, [](QPainter& p) { Upload(p, kGrey); Badge(p, 'x', kRed); }};
    m["upload_red"] = {24, [](QPainter& p) { Upload(p, kRed); }};
    m["upload_blue"] = {24, [](QPainter& p) { Upload(p, kBlue); }};
    m["upload_green"] = {24, [](QPainter& p) { Upload(p, kGreen); }};
    m["upload_clear"] = {24, [](QPainter& p) { Upload(p, kGrey.lighter(130)); }};
    m["Upload__"] = {24, [](QPainter& p) { Upload(p, kBlue); }};
    m["error_led"] = {16, [](QPainter& p) {
                          Led(p, kRed);
                          p.setPen(Line(Qt::white, 2));
                          p.drawLine(QPointF(9, 9), QPointF(15, 15));
                          p.drawLine(QPointF(15, 9), QPointF(9, 15));
                      }};
    m["online_led"] = {16, [](QPainter& p) { Led(p, kGreen); }};
    m["info"] = {16, [](QPainter& p) {
                     Disc(p, QPointF(12, 12), 9.5, kBlue, kBlue.darker(130));
                     p.setPen(Line(Qt::white, 2.4));
                     p.drawLine(QPointF(12, 11), QPointF(12, 17));
                     // With the pen's round cap this single point becomes a dot 2.4 units across.
                     p.drawPoint(QPointF(12, 7));
                 }};
    // Draws nothing, so the file is fully transparent. The entry is still needed if the name is
    // listed, since main fails on a name without a drawing.
    m["blank"] = {16, [](QPainter&) {}};
    m["offline_led"] = {16, [](QPainter& p) { Led(p, kGrey); }};
    m["template_button"] = {24, [](QPainter& p) {
                                Page(p);
                                p.setPen(Line(kBlue, 1.4));
                                for (double y : {10.0, 13.5, 17.0}) {
                                    p.drawRect(QRectF(7.5, y - 1.2, 2.4, 2.4));
                                    p.drawLine(QPointF(12, y), QPointF(17, y));
                                }
                            }};
    m["CompilePressed__"] = {24, [](QPainter& p) { Compile(p, true); }};
    m["Compile__"] = {24, [](QPainter& p) { Compile(p, false); }};
    m["transfert_none"] = {24, [](QPainter& p) { Transfer(p, false); }};
    m["transfert_needed"] = {24, [](QPainter& p) { Transfer(p, true); }};
    m["connect"] = {24, [](QPainter& p) {
                        p.setPen(Line(kInk, 1.3));
                        p.setBrush(kGrey.lighter(130));
                        p.drawRoundedRect(QRectF(3, 8, 9, 8), 2, 2);
                        p.drawRoundedRect(QRectF(14, 8, 7, 8), 2, 2);
                        p.setPen(Line(kInk, 1.8));
                        p.drawLine(QPointF(12, 10.5), QPointF(14, 10.5));
                        p.drawLine(QPointF(12, 13.5), QPointF(14, 13.5));
                        p.drawLine(QPointF(1, 12), QPointF(3, 12));
                        p.drawLine(QPointF(21, 12), QPointF(23, 12));
                    }};
    // One drawing at two sizes: a grid unit is 5.33 pixels here and 1.33 in the smaller one.
    m["KVX_LOGO_BIG"] = {128, Logo};
    m["KVX_LOGO"] = {32, Logo};
    m["annotation"] = {16, [](QPainter& p) {
                           p.setPen(Line(kOrange.darker(130), 1.2));
                           p.setBrush(kYellow);
                           p.drawPolygon(QPolygonF({QPointF(3, 3), QPointF(21, 3), QPointF(21, 16), QPointF(13, 16),
                                                    QPointF(8, 21), QPointF(8, 16), QPointF(3, 16)}));
                       }};
    return m;
}

} // namespace

// Returns 0 when each listed image was written, 1 at the first name that has no drawing or cannot
// be saved, and 2 for a wrong number of arguments. Images saved before a failure stay in the
// folder.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: drawappimages OUTPUT-FOLDER\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too, and an existing folder is fine. If it fails, the first
    // save below reports it.
    QDir().mkpath(out);
    const auto images = Images();
    for (const char* name : kAppImageNames) {
        const auto it = images.find(name);
        if (it == images.end()) {
            std::fprintf(stderr, "drawappimages: no drawing for %s\n", name);
            return 1;
        }
        // A QPixmap would need a QGuiApplication, which this program does not create. Drawings
        // that use text would need one as well.
        QImage image(it->second.size, it->second.size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory, so it has to be cleared before shapes are
        // blended onto it.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // kGrid is a double, which keeps the fraction: 16 / 24 gives 0.67, where whole numbers
        // would give 0.
        painter.scale(it->second.size / kGrid, it->second.size / kGrid);
        it->second.draw(painter);
        // Painting has to be finished before the image is saved.
        painter.end();
        const QString path = QDir(out).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "drawappimages: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
