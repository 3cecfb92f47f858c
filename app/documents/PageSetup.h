// The window's page settings as one text (`PrinterSetupString`). Qt has no
// string form of a printer's settings, so this is our own: the page size,
// orientation, margins and their units of a QPageLayout, and the printer's
// name, written so that reading it back gives the same settings.
#pragma once

#include <QPageLayout>
#include <QString>

class QPrinter;

namespace vornic::app {

// "vornic-page-setup 1;size=A4;name=A4;width=210;height=297;sizeunits=mm;
// orientation=portrait;units=mm;margins=l,t,r,b;printer=<percent-encoded name>"
QString PrinterSetupString(const QPageLayout& layout, const QString& printerName);
QString PrinterSetupString(const QPrinter& printer);

// The settings of text; false (changing nothing) for a text that is not
// one of ours or is damaged.
bool ReadPrinterSetupString(const QString& text, QPageLayout& layout, QString& printerName);
// Gives the printer the settings of a non-empty text (the platform's
// defaults stay for an empty or unreadable one). A printer name that no
// longer exists is left alone.
void ApplyPrinterSetupString(const QString& text, QPrinter& printer);

// The printable area in points (72 to the inch), from the paper's top left.
struct PrintableArea {
    double left = 0, top = 0, width = 0, height = 0;
};
PrintableArea PrintableAreaOf(const QPageLayout& layout);

}  // namespace vornic::app
