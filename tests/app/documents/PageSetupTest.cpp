// PrinterSetupString: our text of the page settings reads back to the same
// settings; texts that are not ours change nothing; the printable area.
#include <gtest/gtest.h>

#include <QPrinter>

#include "app/documents/PageSetup.h"

namespace vornic::app {
namespace {

// Margins are numbers in the layout's own units, so the units must match too: 1 inch and 25.4 mm
// do not count as the same. The key is compared besides the equivalence, because two page sizes
// can be equivalent in dimensions and still be different named sizes.
bool sameLayout(const QPageLayout& a, const QPageLayout& b) {
    return a.pageSize().isEquivalentTo(b.pageSize()) && a.pageSize().key() == b.pageSize().key() &&
           a.orientation() == b.orientation() && a.units() == b.units() && a.margins() == b.margins();
}

TEST(PageSetupTest, SettingsReadBackTheSame) {
    // Each layout uses another unit, and between them they cover both orientations, fractional and
    // zero margins, and a custom size that has no standard name to be found by.
    const QPageLayout layouts[] = {
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 12.5, 10, 20), QPageLayout::Millimeter),
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(0.5, 0.75, 1, 1.25),
                    QPageLayout::Inch),
        QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36), QPageLayout::Point),
        QPageLayout(QPageSize(QSizeF(123.4, 321.9), QPageSize::Millimeter, "Strip", QPageSize::ExactMatch),
                    QPageLayout::Landscape, QMarginsF(1, 2, 3, 4), QPageLayout::Didot),
        QPageLayout(QPageSize(QPageSize::Legal), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Pica),
    };
    // Paired with the layouts by index. The second name holds ';' and '=', which the text itself
    // uses between and inside its fields, so a name written raw would break the reading; the third
    // has a non-ASCII letter and a percent sign.
    const QString names[] = {"", "Office;Laser=2", "Büro 3 % 4", "lp", "x"};
    for (int i = 0; i < 5; ++i) {
        const QString text = PrinterSetupString(layouts[i], names[i]);
        QPageLayout back;
        QString name;
        ASSERT_TRUE(ReadPrinterSetupString(text, back, name)) << text.toStdString();
        EXPECT_TRUE(sameLayout(back, layouts[i])) << text.toStdString() << " read as "
                                                  << PrinterSetupString(back, name).toStdString();
        EXPECT_EQ(name, names[i]);
        EXPECT_EQ(PrinterSetupString(back, name), text) << "a second round changes nothing";
    }
}

TEST(PageSetupTest, TextsThatAreNotOursChangeNothing) {
    // The replacements below look for pieces of this very text, such as "portrait" and
    // "margins=1,1,1,1". If its settings change, a replacement may find nothing, the text stays
    // good and the refusal expected below fails.
    const QString good = PrinterSetupString(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(1, 1, 1, 1), QPageLayout::Millimeter),
        "lp");
    // QString(good) makes a copy for each case, because replace() changes the string it is called
    // on.
    QStringList bad = {"", "garbage", "vornic-page-setup 2;size=A4", good.left(good.size() - 12),
                       QString(good).replace("portrait", "sideways"), QString(good).replace("units=mm", "units=km"),
                       QString(good).replace("margins=1,1,1,1", "margins=1,1,1"),
                       QString(good).replace("margins=1,1,1,1", "margins=1,1,-1,1"),
                       QString(good).replace("width=", "width=x")};
    for (const QString& text : bad) {
        // Differs from the good text in size, orientation, units and margins, so a reader that
        // stored some fields before it met the bad one would be noticed.
        QPageLayout layout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(5, 5, 5, 5));
        const QPageLayout before = layout;
        QString name = "before";
        EXPECT_FALSE(ReadPrinterSetupString(text, layout, name)) << text.toStdString();
        EXPECT_TRUE(sameLayout(layout, before));
        EXPECT_EQ(name, "before");
    }
}

TEST(PageSetupTest, APrinterTakesTheSettingsOfTheText) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QPageLayout wanted(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(15, 10, 15, 10),
                             QPageLayout::Millimeter);
    ApplyPrinterSetupString(PrinterSetupString(wanted, ""), printer);
    EXPECT_TRUE(sameLayout(printer.pageLayout(), wanted));
    // A printer's text is that of its page layout together with its own printer name, so the empty
    // name applied above does not appear here unless the printer's name is empty too.
    EXPECT_EQ(PrinterSetupString(printer), PrinterSetupString(wanted, printer.printerName()));

    // Taken after the A5 landscape settings went in, so a fall back to defaults would show as a
    // difference.
    const QString before = PrinterSetupString(printer);
    ApplyPrinterSetupString("", printer);
    ApplyPrinterSetupString("damaged", printer);
    EXPECT_EQ(PrinterSetupString(printer), before) << "an empty or unreadable text keeps the printer's settings";
}

TEST(PageSetupTest, ThePrintableAreaIsInPointsFromTheSheetsCorner) {
    // QMarginsF takes left, top, right, bottom. At 72 points to the inch these are 72, 36, 18 and
    // 144, which leaves about 505 by 662 points of the A4 sheet.
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(1, 0.5, 0.25, 2),
                             QPageLayout::Inch);
    const PrintableArea area = PrintableAreaOf(layout);
    EXPECT_DOUBLE_EQ(area.left, 72);
    EXPECT_DOUBLE_EQ(area.top, 36);
    // The tolerance of half a point allows for a sheet size held in whole points, 595 by 842 for
    // A4.
    EXPECT_NEAR(area.width, 595.28 - 72 - 18, 0.5);
    EXPECT_NEAR(area.height, 841.89 - 36 - 144, 0.5);
}

}  // namespace
}  // namespace vornic::app
