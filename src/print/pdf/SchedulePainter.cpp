/*
 * Paints a book of schedules onto a paged Qt device. SetSchedulePageLayout sizes the device's
 * sheet from the book's geometry. PaintScheduleBook opens one QPainter and passes each chosen page
 * to a SheetPainter, which draws the header, the table and the footer. Positions are worked out in
 * millimetres and converted to device units through perMm_, which comes from the device's logical
 * resolution. table() stores the table font's metrics in metrics_ for cells(), so cells() may only
 * run after table() has set them.
 */
#include "print/pdf/SchedulePainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <optional>

namespace morvik {
namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The fixed-pitch Gothic the layout measures its texts for (a double-byte character two half-width
// columns), with the same second choice as the forms.
QFont printFont(double pt, bool bold = false) {
    QFont f;
    f.setFamilies({QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック"),
                   QStringLiteral("Noto Sans Mono CJK JP")});
    f.setStyleHint(QFont::Monospace);
    f.setPointSizeF(pt);
    f.setBold(bold);
    // Glyphs at their design widths, so that a text takes the room the layout gave it.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

// One instance serves every page of a run. Its only changing state is metrics_, which each table()
// call replaces.
class SheetPainter {
public:
    // perMm_ is device units per millimetre on each axis, the dots per inch divided by 25.4. At
    // 600 dots per inch that is about 23.6 units per millimetre.
    SheetPainter(QPainter& p, const TPrintBook& book)
        : p_(p), book_(book), g_(book.Geometry),
          perMm_(p.device()->logicalDpiX() / 25.4, p.device()->logicalDpiY() / 25.4) {}

    void paint(const TPrintPage& page) {
        // The page names its schedule by its index into the book's schedules.
        const TPrintSchedule& s = book_.Schedules[page.Schedule];
        header(s);
        table(s, page);
        footer(page);
    }

private:
    // X and y are scaled separately, because a device's horizontal and vertical resolutions may
    // differ.
    QRectF mm(double x, double y, double w, double h) const {
        return QRectF(x * perMm_.x(), y * perMm_.y(), w * perMm_.x(), h * perMm_.y());
    }
    QPointF mm(double x, double y) const { return QPointF(x * perMm_.x(), y * perMm_.y()); }
    QPen pen(double widthMm, const QColor& color = Qt::black) const {
        QPen pen(color);
        // The width uses the horizontal scale only.
        pen.setWidthF(widthMm * perMm_.x());
        return pen;
    }
    void text(const QRectF& r, Qt::Alignment a, const QString& t) {
        // Every text is centred vertically and set on one line.
        p_.drawText(r, static_cast<int>(a | Qt::AlignVCenter | Qt::TextSingleLine), t);
    }

    // The form's name and title on the first line, the business year and the company on the second.
    void header(const TPrintSchedule& s) {
        const double left = g_.MarginLeft, width = g_.PrintableWidth(), top = g_.MarginTop;
        p_.setPen(Qt::black);
        const QFont nameFont = printFont(g_.FormNamePt, true);
        p_.setFont(nameFont);
        const QString name = qs(s.FormName);
        // The name's measured width is converted back to millimetres, and 4 mm are added before
        // the title. A name 60 mm wide gets a 64 mm box.
        const double nameWidth =
            QFontMetricsF(nameFont, p_.device()).horizontalAdvance(name) / perMm_.x() + 4.0;
        text(mm(left, top, nameWidth, 7.0), Qt::AlignLeft, name);
        // A long title (the lease schedule's) is set smaller rather than cut.
        QFont titleFont = printFont(g_.TitlePt);
        const QString title = qs(s.Title);
        const double room = width - nameWidth;
        const double titleWidth = QFontMetricsF(titleFont, p_.device()).horizontalAdvance(title) / perMm_.x();
        // Shrinks the point size in proportion to the overflow, with 2 % to spare. With TitlePt
        // 14, 150 mm of room and a 200 mm title, the size becomes 14 × 0.75 × 0.98 ≈ 10.3 pt.
        if (titleWidth > room) titleFont.setPointSizeF(g_.TitlePt * room / titleWidth * 0.98);
        p_.setFont(titleFont);
        text(mm(left + nameWidth, top, room, 7.0), Qt::AlignLeft, title);

        p_.setFont(printFont(g_.HeaderPt));
        const QString period =
            book_.Header.Period.empty() ? QString() : QStringLiteral("事業年度　") + qs(book_.Header.Period);
        text(mm(left, top + 8.0, width / 2, 5.0), Qt::AlignLeft, period);
        text(mm(left + width / 2, top + 8.0, width / 2, 5.0), Qt::AlignRight,
             QStringLiteral("法人名　") + qs(book_.Header.Company));
        p_.setPen(pen(0.3));
        // The rule under the header lies 14 mm below the top margin.
        p_.drawLine(mm(left, top + 14.0), mm(left + width, top + 14.0));
    }

    void table(const TPrintSchedule& s, const TPrintPage& page) {
        const double top = book_.TableTop();
        // The table spans from the first column's left edge to the last column's right edge, so a
        // schedule must have at least one column.
        const double left = s.Columns.front().X;
        const double right = s.Columns.back().X + s.Columns.back().Width;
        const double rowsTop = top + s.HeadingHeight;
        // The bottom includes one extra row when the page carries the totals.
        const double bottom =
            rowsTop + static_cast<double>(page.RowCount + (page.Totals ? 1 : 0)) * s.RowHeight;
        const QFont font = printFont(s.FontPt);
        // These metrics are kept for cells(), which positions every text by them.
        metrics_.emplace(font, p_.device());
        // The heading's height less 2.4 mm is shared among as many lines as the fullest heading
        // has. A 12 mm heading with 3 lines gives 3.2 mm per line.
        const double line =
            (s.HeadingHeight - 2.4) / static_cast<double>(std::max<std::size_t>(1, headingLines(s)));

        // Heading: shaded, each column's lines centred.
        p_.fillRect(mm(left, top, right - left, s.HeadingHeight), QColor(232, 232, 232));
        p_.setPen(Qt::black);
        p_.setFont(font);
        for (const TPrintColumn& c : s.Columns) {
            // Shorter headings are centred vertically. With 2 lines of 3.2 mm in a 12 mm heading,
            // they start 2.8 mm below the top.
            const double y = top + (s.HeadingHeight - line * static_cast<double>(c.Heading.size())) / 2;
            for (std::size_t i = 0; i < c.Heading.size(); ++i)
                text(mm(c.X, y + line * static_cast<double>(i), c.Width, line), Qt::AlignHCenter,
                     qs(c.Heading[i]));
        }

        // Rows, then the totals on the schedule's last sheet.
        for (std::size_t r = 0; r < page.RowCount; ++r)
            cells(s, s.Rows[page.FirstRow + r], rowsTop + static_cast<double>(r) * s.RowHeight, false);
        if (page.Totals) {
            const double y = rowsTop + static_cast<double>(page.RowCount) * s.RowHeight;
            p_.fillRect(mm(left, y, right - left, s.RowHeight), QColor(244, 244, 244));
            cells(s, s.Totals, y, true);
        }

        // Rules: thin between rows, a double one above the totals, the frame and the columns.
        p_.setPen(pen(0.08, QColor(110, 110, 110)));
        // The rules start at the second row: the rule under the heading and the frame already draw
        // the outer edges.
        for (std::size_t r = 1; r < page.RowCount; ++r) {
            const double y = rowsTop + static_cast<double>(r) * s.RowHeight;
            p_.drawLine(mm(left, y), mm(right, y));
        }
        p_.setPen(pen(0.15));
        // Each column gets a rule at its left edge except the first, whose edge is the frame.
        for (std::size_t c = 1; c < s.Columns.size(); ++c)
            p_.drawLine(mm(s.Columns[c].X, top), mm(s.Columns[c].X, bottom));
        p_.drawLine(mm(left, rowsTop), mm(right, rowsTop));
        if (page.Totals) {
            const double y = rowsTop + static_cast<double>(page.RowCount) * s.RowHeight;
            // Two rules 0.5 mm apart mark the totals row.
            p_.drawLine(mm(left, y - 0.5), mm(right, y - 0.5));
            p_.drawLine(mm(left, y), mm(right, y));
        }
        p_.setPen(pen(0.3));
        // Without a brush the frame is only outlined and does not cover the cells.
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(mm(left, top, right - left, bottom - top));
    }

    // A row's texts on one baseline. Drawn at points rather than into aligned rectangles: a book of ten
    // thousand rows has a hundred thousand cells, and the rectangle's text layout costs most of the time.
    void cells(const TPrintSchedule& s, const std::vector<std::string>& row, double y, bool totals) {
        p_.setPen(Qt::black);
        const QFontMetricsF& m = *metrics_;
        // The baseline is set so that the glyph box sits centred in the row. For a row 141.7 units
        // high with ascent 50 and descent 12, it lies (141.7 + 38) / 2 ≈ 89.9 units below the
        // row's top.
        const double baseline = y * perMm_.y() + (s.RowHeight * perMm_.y() + m.ascent() - m.descent()) / 2;
        // Cells beyond the columns are ignored, and a short row leaves its last columns blank.
        for (std::size_t c = 0; c < s.Columns.size() && c < row.size(); ++c) {
            if (row[c].empty()) continue;
            const TPrintColumn& col = s.Columns[c];
            const QString t = qs(row[c]);
            const double left = (col.X + s.Padding) * perMm_.x();
            const double room = (col.Width - 2 * s.Padding) * perMm_.x();
            // In the totals row the first column is always centred, whatever that column's own
            // alignment.
            const TPrintAlign a = totals && c == 0 ? TPrintAlign::Center : col.Align;
            double x = left;
            if (a != TPrintAlign::Left) {
                const double w = m.horizontalAdvance(t);
                // Right alignment ends the text at the inner padding. Centring splits the spare
                // room: with 100 units of room and a 40-unit text, x is left + 30.
                x = a == TPrintAlign::Right ? left + room - w : left + (room - w) / 2;
            }
            p_.drawText(QPointF(x, baseline), t);
        }
    }

    void footer(const TPrintPage& page) {
        // The footer line is 4 mm high and ends at the bottom margin.
        const double y = g_.PageHeight - g_.MarginBottom - 4.0;
        p_.setPen(Qt::black);
        p_.setFont(printFont(g_.FooterPt));
        text(mm(g_.MarginLeft, y, g_.PrintableWidth(), 4.0), Qt::AlignHCenter,
             qs(book_.PageNumberText(page)));
        // The same box as the page number, with the schedule's own page count aligned to the
        // right.
        text(mm(g_.MarginLeft, y, g_.PrintableWidth(), 4.0), Qt::AlignRight,
             qs(book_.SchedulePageText(page)));
    }

    static std::size_t headingLines(const TPrintSchedule& s) {
        // The count is at least 1 even when no column has a heading line.
        std::size_t n = 1;
        for (const TPrintColumn& c : s.Columns)
            n = std::max(n, c.Heading.size());
        return n;
    }

    QPainter& p_;
    const TPrintBook& book_;
    const TPrintGeometry& g_;
    QPointF perMm_;
    std::optional<QFontMetricsF> metrics_; // of the table's font on the device
};

} // namespace

void SetSchedulePageLayout(QPagedPaintDevice& device, const TPrintBook& book) {
    const TPrintGeometry& g = book.Geometry;
    // QPageSize is given the sheet upright, with the smaller side as its width; the orientation
    // then turns it. A 297 × 210 geometry becomes 210 × 297 in landscape.
    const QPageSize size(QSizeF(std::min(g.PageWidth, g.PageHeight), std::max(g.PageWidth, g.PageHeight)),
                         QPageSize::Millimeter);
    device.setPageLayout(
        QPageLayout(size, g.PageWidth > g.PageHeight ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

bool PaintScheduleBook(QPagedPaintDevice& device, const TPrintBook& book, int first, int last) {
    const int pages = static_cast<int>(book.Pages.size());
    // A last page of 0, below 0 or past the end means the book's last page. With 5 pages, a last
    // of 9 becomes 5.
    if (last <= 0 || last > pages) last = pages;
    first = std::max(first, 1);
    QPainter painter;
    // A device that cannot be opened gets nothing painted.
    if (!painter.begin(&device)) return false;
    painter.setRenderHint(QPainter::TextAntialiasing);
    SheetPainter sheets(painter, book);
    for (int n = first; n <= last; ++n) {
        // Every page after the first needs a new page first. If that fails, the painter is ended
        // and the call returns false.
        if (n > first && !device.newPage()) {
            painter.end();
            return false;
        }
        // Page numbers are 1-based and the pages vector is 0-based.
        sheets.paint(book.Pages[static_cast<std::size_t>(n - 1)]);
    }
    // The result of end() becomes the answer, so a failure while ending the painting still reports
    // false.
    return painter.end();
}

} // namespace morvik
