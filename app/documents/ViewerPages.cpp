// The viewer pages, read from the resources compiled into the program.
#include "app/documents/ViewerPages.h"

#include <QFile>
#include <stdexcept>

namespace vornic::app {

namespace {

QString resourceText(const QString& path) {
    QFile file(path);
    // Compiled in: only a broken build lacks it.
    if (!file.open(QIODevice::ReadOnly)) throw std::logic_error("missing resource " + path.toStdString());
    return QString::fromUtf8(file.readAll());
}

}  // namespace

QString SyntaxHelpPage() { return resourceText(QStringLiteral(":/pages/help.html")); }

QString AboutPage() { return resourceText(QStringLiteral(":/pages/about.html")); }

QString WikitextPage(std::string_view wikisource) {
    return QStringLiteral("<html><body><pre>") +
           QString::fromUtf8(wikisource.data(), static_cast<qsizetype>(wikisource.size())) +
           QStringLiteral("</body></html>");
}

QUrl DocumentationUrl() { return QUrl(QStringLiteral("https://vornic.example.org/vornic-doc")); }

}  // namespace vornic::app
