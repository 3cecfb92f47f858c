// PrinterSetupString: numbers go through QString::number and toDouble, which
// never use the C locale; names through percent-encoding, so a ";" or "="
// in a printer's name cannot break the text.
#include "app/documents/PageSetup.h"

#include <QMarginsF>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStringList>
#include <QUrl>
#include <map>

namespace vornic::app {

namespace {

// Must match the first part of a text exactly, number included, or ReadPrinterSetupString refuses
// the text.
constexpr char kMagic[] = "vornic-page-setup 1";

struct UnitName {
    QPageLayout::Unit unit;
    const char* name;
};
// Writer and reader share this table, so changing a name here makes texts already written with it
// unreadable.
constexpr UnitName kUnits[] = {{QPageLayout::Millimeter, "mm"}, {QPageLayout::Point, "pt"},
                               {QPageLayout::Inch, "in"},       {QPageLayout::Pica, "pica"},
                               {QPageLayout::Didot, "didot"},   {QPageLayout::Cicero, "cicero"}};

// Seventeen significant digits bring a double back to exactly the same value: 0.1 is written as
// 0.10000000000000001.
QString number(double v) { return QString::number(v, 'g', 17); }

bool readNumber(const QString& text, double& out) {
    bool ok = false;
    out = text.toDouble(&ok);
    return ok;
}

// Percent-encoding leaves only ASCII, so Latin-1 loses nothing here or in decode. "A;B=C" becomes
// "A%3BB%3DC".
QString encode(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }
QString decode(const QString& s) { return QUrl::fromPercentEncoding(s.toLatin1()); }

// A standard size by its key ("A4", "Letter"), so that a named paper stays
// named; anything else is a custom size in the units it was defined in.
QPageSize pageSizeFor(const QString& key, const QString& name, QSizeF size, QPageLayout::Unit units) {
    // Custom is skipped because its key names no fixed size. On a match the stored name, size and
    // units are not used.
    for (int id = 0; id <= QPageSize::LastPageSize; ++id) {
        const auto sizeId = static_cast<QPageSize::PageSizeId>(id);
        if (sizeId != QPageSize::Custom && QPageSize::key(sizeId) == key) return QPageSize(sizeId);
    }
    // The cast works because QPageSize::Unit and QPageLayout::Unit list the same units in the same
    // order. ExactMatch keeps a size close to a standard one from being snapped to it.
    return QPageSize(size, static_cast<QPageSize::Unit>(units), name, QPageSize::ExactMatch);
}

// Null for an unknown name, which makes the reader refuse the whole text.
const UnitName* unitNamed(const QString& name) {
    for (const UnitName& u : kUnits)
        if (name == u.name) return &u;
    return nullptr;
}

QString unitName(QPageLayout::Unit unit) {
    for (const UnitName& u : kUnits)
        if (u.unit == unit) return u.name;
    return "mm";
}

}  // namespace

QString PrinterSetupString(const QPageLayout& layout, const QString& printerName) {
    const QPageSize size = layout.pageSize();
    // The size in the units the paper was defined in, so A4 is written as 210 by 297 mm and not as
    // a rounded number of points.
    const QSizeF defined = size.definitionSize();
    const QMarginsF m = layout.margins();
    // Only the first part has a fixed place; the reader finds the rest by name. The margins can be
    // joined with commas because the numbers always use a decimal point.
    QStringList parts{QString::fromLatin1(kMagic),
                      "size=" + encode(size.key()),
                      "name=" + encode(size.name()),
                      "width=" + number(defined.width()),
                      "height=" + number(defined.height()),
                      "sizeunits=" + unitName(static_cast<QPageLayout::Unit>(size.definitionUnits())),
                      QString("orientation=") + (layout.orientation() == QPageLayout::Landscape ? "landscape" : "portrait"),
                      "units=" + unitName(layout.units()),
                      "margins=" + number(m.left()) + "," + number(m.top()) + "," + number(m.right()) + "," +
                          number(m.bottom()),
                      "printer=" + encode(printerName)};
    return parts.join(';');
}

QString PrinterSetupString(const QPrinter& printer) {
    return PrinterSetupString(printer.pageLayout(), printer.printerName());
}

bool ReadPrinterSetupString(const QString& text, QPageLayout& layout, QString& printerName) {
    const QStringList parts = text.split(';');
    if (parts.isEmpty() || parts.front() != QString::fromLatin1(kMagic)) return false;
    std::map<QString, QString> fields;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype eq = parts[i].indexOf('=');
        // Refuses a part without "=" or with nothing before it; a ";" at the end of the text
        // leaves an empty part and fails here too.
        if (eq <= 0) return false;
        // Split at the first "=". A repeated field keeps its last value, and an unknown one is
        // stored but never looked at.
        fields[parts[i].left(eq)] = parts[i].mid(eq + 1);
    }
    // Each field must be present but may be empty, as "printer=" is for a layout without a printer
    // name. After this the lookups below find real entries.
    for (const char* key : {"size", "name", "width", "height", "sizeunits", "orientation", "units", "margins", "printer"})
        if (!fields.count(key)) return false;

    double width = 0, height = 0;
    if (!readNumber(fields["width"], width) || !readNumber(fields["height"], height) || width <= 0 || height <= 0)
        return false;
    QPageLayout::Orientation orientation;
    if (fields["orientation"] == "portrait") orientation = QPageLayout::Portrait;
    else if (fields["orientation"] == "landscape") orientation = QPageLayout::Landscape;
    else return false;
    const UnitName* unit = unitNamed(fields["units"]);
    const UnitName* sizeUnit = unitNamed(fields["sizeunits"]);
    if (!unit || !sizeUnit) return false;
    // Left, top, right, bottom, in the layout's units: "10,12.5,10,12.5" gives 10 at the sides and
    // 12.5 above and below. Zero is allowed, a negative margin is not.
    const QStringList m = fields["margins"].split(',');
    if (m.size() != 4) return false;
    double margin[4];
    for (int i = 0; i < 4; ++i)
        if (!readNumber(m[i], margin[i]) || margin[i] < 0) return false;

    // No minimum margins: the printer that gets the layout applies its own.
    const QPageSize size =
        pageSizeFor(decode(fields["size"]), decode(fields["name"]), QSizeF(width, height), sizeUnit->unit);
    if (!size.isValid()) return false;
    layout = QPageLayout(size, orientation,
                         QMarginsF(margin[0], margin[1], margin[2], margin[3]), unit->unit);
    printerName = decode(fields["printer"]);
    return layout.isValid();
}

void ApplyPrinterSetupString(const QString& text, QPrinter& printer) {
    if (text.isEmpty()) return;
    // Read into locals first, so an unreadable text leaves the printer untouched.
    QPageLayout layout;
    QString name;
    if (!ReadPrinterSetupString(text, layout, name)) return;
    // The named printer first: choosing a printer resets its page layout.
    if (!name.isEmpty() && printer.outputFormat() == QPrinter::NativeFormat &&
        !QPrinterInfo::printerInfo(name).isNull())
        printer.setPrinterName(name);
    printer.setPageLayout(layout);
}

PrintableArea PrintableAreaOf(const QPageLayout& layout) {
    // In the standard layout mode this is the paper less its margins: 595 by 842 points with 36 on
    // each side gives left 36, top 36, width 523, height 770.
    const QRectF r = layout.paintRect(QPageLayout::Point);
    return {r.left(), r.top(), r.width(), r.height()};
}

}  // namespace vornic::app
